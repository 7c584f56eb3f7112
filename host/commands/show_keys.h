// What the keys of the play and live windows do to the show of designs:
// the next and previous design, a random one of all there are, a freshly
// made one, hold, save it among the user's designs, the decay, auto-gain,
// and a line of help over the picture. Each says what it did there.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/base/temp_dir.h"
#include "host/engine/design_show.h"
#include "host/outputs/caption_sink.h"
#include "host/outputs/sdl_window.h"
#include "host/commands/show_options.h"
#include "host/session/design_files.h"
#include "host/session/design_maker.h"

namespace skelmir::host {

// The keys, as --help lists them (a line each, after Space's), and as the
// picture shows them (H or ?).
extern const char* const kShowKeysHelp;
std::string keysOnPicture(bool spaceHolds);

class ShowKeys {
public:
    // `autoGain` switches auto-gain and says whether it is now on; empty
    // where the window has none (play). `spaceHolds`: Space holds the
    // design (where it pauses nothing).
    ShowKeys(DesignShow& show, CaptionSink& captions, const std::string& plugin,
             std::function<bool()> autoGain, bool spaceHolds);
    ~ShowKeys();

    void handle(WindowEvent event);
    // Between frames: shows a design made in the background once it is ready.
    void everyFrame();

private:
    void say(const std::string& text, double seconds = 2.0);
    void randomDesign();
    void newDesign();
    void startMaking();
    void save();
    void changeDecay(double by);

    DesignShow& show_;
    CaptionSink& captions_;
    std::string plugin_;
    std::function<bool()> autoGain_;
    bool spaceHolds_;
    std::vector<DesignFile> all_;
    // G: designs are made on a thread of their own, with a copy of the
    // plug-in of their own, one ahead. Only that thread touches the maker,
    // one design at a time.
    struct Maker {
        std::unique_ptr<DesignMaker> maker;
    };
    std::shared_ptr<Maker> maker_ = std::make_shared<Maker>();
    std::future<MadeDesign> making_;
    bool wanted_ = false;  // G was pressed and its design is not ready yet
    TempDir made_;         // their files
};

}  // namespace skelmir::host

// What render, play and live share of the designs: --design, --designs,
// --change-every and --show-names, declared once, and the show of designs
// they set up: its list, its order, its two plug-ins.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/commands/option_table.h"
#include "host/engine/design_show.h"
#include "host/session/design_files.h"
#include "host/session/plugin_session.h"

namespace skelmir::host {

struct LookOptions {
    std::string design;   // --design NAME|FILE
    std::string designs;  // --designs all|NAME,NAME...|FOLDER
    std::optional<double> changeEvery;
    bool showNames = false;
};

namespace limits {
inline constexpr Range<double> kChangeEvery{"--change-every", DesignShow::kShortestChange, DesignShow::kLongestChange};
}  // namespace limits
namespace defaults {
inline constexpr double kChangeEvery = DesignShow::kDefaultChange;
// How long --show-names shows a name.
inline constexpr double kNameSeconds = 3.0;
}  // namespace defaults

// Adds --design, --designs, --change-every and --show-names, landing in
// `field`.
template <class V>
void appendLookOptions(OptionTable<V>& table, LookOptions V::*field) {
    auto row = [field](const char* name, auto add) {
        OptionRow<V> r;
        r.name = name;
        r.add = [field, add](CLI::App& app, V& values) { return add(app, values.*field); };
        return r;
    };
    table.push_back(row("--design", [](CLI::App& app, LookOptions& o) {
        return app.add_option("--design", o.design, kDesignHelp);
    }));
    table.push_back(row("--designs", [](CLI::App& app, LookOptions& o) {
        return app.add_option("--designs", o.designs,
                              "Change design over the song: `all` of them (in an order of the --seed), NAME,NAME... "
                              "in that order, or a FOLDER of designs");
    }));
    table.push_back(row(limits::kChangeEvery.name, [](CLI::App& app, LookOptions& o) {
        return addNumber(app, limits::kChangeEvery, o.changeEvery,
                         "Seconds between changes of design, each blended into the next (default 30 with --designs; "
                         "alone, through all designs)");
    }));
    table.push_back(row("--show-names", [](CLI::App& app, LookOptions& o) {
        return app.add_flag("--show-names", o.showNames, "Show each design's name over the picture as it starts");
    }));
}

// What does not go together: --design and --settings name the same thing,
// --designs neither.
void relateLookOptions(const GivenOptions& given);

// Whether the designs change over the song.
bool changesDesign(const LookOptions& looks);

// The design a command starts from, loaded into `session`: --design's, else
// the --settings file (or the default one). Its decay is the file's.
ShowDesign loadStartingDesign(PluginSession& session, const std::string& settingsOption, const LookOptions& looks);

// The show of a command. `everything`: the designs to step through when
// --designs names none (the windows': all of them, `start` among them).
// `seed`: the order's (none: the clock).
ShowSetup showSetup(const LookOptions& looks, const ShowDesign& start, bool everything, int fps,
                    std::optional<double> decay, std::optional<std::int64_t> seed);

// The two plug-ins a show draws with: the command's session, and a second
// copy of the same file with a state of its own, seeded alike.
class ShowPlugins {
public:
    ShowPlugins(PluginSession& first, std::optional<std::uint32_t> seed);
    ~ShowPlugins();
    DesignSlot& a();
    DesignSlot& b();

private:
    class Slot;
    std::unique_ptr<PluginSession> second_;
    std::unique_ptr<Slot> a_, b_;
};

// --seed as the plug-in's clock takes it.
inline std::optional<std::uint32_t> pluginSeed(const std::optional<std::int64_t>& seed) {
    if (!seed) return std::nullopt;
    return static_cast<std::uint32_t>(*seed);
}

// The design of a show as a design file names it.
ShowDesign showDesignOf(const DesignFile& file);

}  // namespace skelmir::host

/*
 * Turns window events into calls on the design show and captions over the picture. Stepping,
 * holding and decay act at once, while a new design takes several steps: newDesign() marks it
 * wanted, a background task makes it, and everyFrame() writes it to the temporary folder, shows it
 * and starts the next one. everyFrame() therefore has to be called regularly between frames, or a
 * finished design stays unseen. The list behind the random pick is read at construction and again
 * after a save. A HostError from picking, making or saving becomes a caption, so the show goes on.
 */
#include "host/commands/show_keys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "host/base/host_error.h"
#include "host/base/log.h"
#include "host/base/paths.h"
#include "host/session/design_files.h"

namespace skelmir::host {

const char* const kShowKeysHelp =
    "  Right, Left  the next, the previous design\n"
    "  R            a random one of all the designs\n"
    "  G            a design made there and then\n"
    "  L            hold the design (no change with --change-every)\n"
    "  S            save it among your designs\n"
    "  +, -         more, less decay\n"
    "  A            auto-gain\n"
    "  H, ?         the keys on the picture\n"
    "  F            full screen\n"
    "  Esc          quit";

// spaceHolds has to be the value handle() works with, because there Space falls through to holding
// only when it is true.
std::string keysOnPicture(bool spaceHolds) {
    return std::string("\u2190 \u2192 design   R random   G new   ") + (spaceHolds ? "Space or L" : "L") +
           " hold   S save\n+ \u2212 decay   A auto-gain   F full screen   Esc quit";
}

namespace {

constexpr double kDecayStep = 0.05;

// A name a saved design can take: lower case, hyphens for the rest.
std::string designNameLike(const std::string& text) {
    // A run of other characters becomes a single hyphen, and none is put at the start: "My Song
    // (2)!" gives "my-song-2-", then "my-song-2" once the end is trimmed.
    std::string name;
    for (char c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain) {
            name += c;
        } else if (!name.empty() && name.back() != '-') {
            name += '-';
        }
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    // Cutting at 32 characters can leave a hyphen last again, hence the second trim below.
    if (name.size() > 32) name.resize(32);
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name.empty() ? "saved" : name;
}

std::string decayText(double decay) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", decay);
    return text;
}

}  // namespace

ShowKeys::ShowKeys(DesignShow& show, CaptionSink& captions, const std::string& plugin, std::function<bool()> autoGain,
                   bool spaceHolds)
    : show_(show), captions_(captions), plugin_(plugin), autoGain_(std::move(autoGain)), spaceHolds_(spaceHolds),
      all_(allDesigns()) {}

ShowKeys::~ShowKeys() {
    // A design still being made is waited for, so closing the window can take as long as the rest
    // of that task.
    if (making_.valid()) making_.wait();
}

void ShowKeys::say(const std::string& text, double seconds) { captions_.show(text, seconds); }

void ShowKeys::handle(WindowEvent event) {
    switch (event) {
        case WindowEvent::NextDesign:
            show_.next();
            break;
        case WindowEvent::PreviousDesign:
            show_.previous();
            break;
        case WindowEvent::RandomDesign:
            randomDesign();
            break;
        case WindowEvent::NewDesign:
            newDesign();
            break;
        case WindowEvent::Pause:
            // Space reaches the hold case only where it pauses nothing; elsewhere the event is
            // ignored here.
            if (!spaceHolds_) break;
            [[fallthrough]];
        case WindowEvent::HoldDesign:
            show_.setHeld(!show_.held());
            say(show_.held() ? "holding " + show_.current().name : "moving on from " + show_.current().name);
            break;
        case WindowEvent::SaveDesign:
            save();
            break;
        case WindowEvent::MoreDecay:
            changeDecay(kDecayStep);
            break;
        case WindowEvent::LessDecay:
            changeDecay(-kDecayStep);
            break;
        case WindowEvent::AutoGain:
            if (autoGain_) {
                say(autoGain_() ? "auto-gain on" : "auto-gain off");
            } else {
                say("auto-gain follows the system volume: in skelmir live");
            }
            break;
        case WindowEvent::Help:
            say(keysOnPicture(spaceHolds_), 6.0);
            break;
        default:
            break;
    }
}

void ShowKeys::randomDesign() {
    std::vector<std::string> files;
    for (const DesignFile& f : all_) files.push_back(f.path);
    // files has the same order as all_, so the index picked from one is valid in the other.
    const std::optional<std::size_t> picked = show_.randomOther(files);
    if (!picked) {
        say("there is no other design");
        return;
    }
    const DesignFile& pick = all_[*picked];
    try {
        show_.show(showDesignOf(pick));
    } catch (const HostError& e) {
        say(e.what());
    }
}

void ShowKeys::startMaking() {
    // A valid future means a design is being made or is ready and not yet taken. Returning here
    // keeps it to one task at a time, which is why the maker needs no lock.
    if (making_.valid()) return;
    // Drawn before the task starts, so the show's random generator stays on the caller's thread.
    const std::uint64_t seed = show_.random().next() % 4294967296u;
    // The task holds its own copies and a shared pointer, not `this`. An exception is kept in the
    // future until get(). If setting up the maker throws, the pointer stays empty and the next
    // task tries again.
    making_ = std::async(std::launch::async, [maker = maker_, plugin = plugin_, seed] {
        // The first time, the maker is set up here too: it draws the
        // gallery's designs, to keep its own apart from them.
        if (!maker->maker) maker->maker = std::make_unique<DesignMaker>(plugin);
        return maker->maker->make(seed, "made-" + std::to_string(seed));
    });
}

void ShowKeys::newDesign() {
    // Set before everyFrame(), which does nothing without it. If the design made ahead is ready,
    // it is shown in this very call and wanted_ is false again, so the caption below appears only
    // when there is a wait.
    wanted_ = true;
    startMaking();
    everyFrame();
    if (wanted_) say("making a design...", 1.0);
}

void ShowKeys::everyFrame() {
    if (!wanted_ || !making_.valid()) return;
    // A wait of zero seconds only polls, so the picture does not stall while a design is being
    // made.
    if (making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // Cleared before get(), so a failed design is reported once and not asked for again until the
    // next key press.
    wanted_ = false;
    try {
        const MadeDesign made = making_.get();
        const std::string file = made_.file(made.design.name + ".ini");
        writeDesign(file, made.design);
        show_.show({made.design.name, file, made.design.decay});
    } catch (const HostError& e) {
        say(e.what());
    }
    // get() has emptied the future, even if it threw, so this starts the design for the next
    // press.
    startMaking();
}

void ShowKeys::save() {
    const ShowDesign& current = show_.current();
    try {
        Design design;
        if (current.settings.empty()) {
            say("the plug-in's defaults are the gallery's design `defaults`");
            return;
        }
        design = readDesign(current.settings);
        if (design.description.empty()) design.description = "saved from " + current.name;
        // The decay now in force is saved, including changes made with the keys, and not the one
        // in the file.
        design.decay = show_.decay();
        const std::string folder = userDesignsFolder();
        makeFolders(folder);
        const std::string path = freeDesignPath(folder, designNameLike(current.name));
        writeDesign(path, design);
        say("saved as " + stem(path) + " in " + folder, 3.0);
        all_ = allDesigns();
    } catch (const HostError& e) {
        say(e.what(), 4.0);
    }
}

void ShowKeys::changeDecay(double by) {
    // Rounding to hundredths keeps repeated steps from gathering floating-point error, and the
    // clamp holds the ends: 0.98 plus 0.05 gives 1.03, which becomes 1.00.
    const double decay = std::clamp(std::round((show_.decay() + by) * 100.0) / 100.0, 0.0, 1.0);
    show_.setDecay(decay);
    say("decay " + decayText(decay));
}

}  // namespace skelmir::host

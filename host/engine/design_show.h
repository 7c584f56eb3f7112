// A show of designs over a song: the picture moves from one design to the
// next every so often (--change-every) or when asked (the windows' keys),
// with a cross-fade of two plug-ins, each drawing its own design with its
// own trails, the incoming one from black. The show owns the order and
// the timing; the engine draws what it says each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/designs/design_random.h"
#include "plugin/plugin_abi.h"

namespace skelmir::host {

struct ShowDesign {
    std::string name;
    std::string settings;         // the file the plug-in reads; empty: its defaults
    std::optional<double> decay;  // the design's own
};

// A loaded plug-in that the show loads designs into and draws with; the
// host gives it two, each a copy of the plug-in with a state of its own.
class DesignSlot {
public:
    virtual ~DesignSlot() = default;
    virtual const PluginDescriptor& plugin() const = 0;
    // The design's settings loaded afresh, as a first load would (the
    // animation restarts). Throws HostError.
    virtual void load(const ShowDesign& design) = 0;
};

struct ShowSetup {
    std::vector<ShowDesign> designs;  // at least one
    bool shuffle = false;             // in an order of `seed`
    std::optional<std::size_t> first; // the one shown first; unset: the first in order
    std::uint64_t seed = 0;
    double changeEvery = 0;           // seconds; 0: only when asked
    int fps = 60;                     // frames a second of the frame loop
    std::optional<double> decay;      // the user's, over every design's
    double defaultDecay = 0.7;        // where neither says
};

// Starts the show at `start`: first in the list (put in first where the
// list does not hold it, found by its file), and with a shuffle, the
// others in an order of the seed after it.
void startWith(ShowSetup& setup, const ShowDesign& start);

class DesignShow {
public:
    // Seconds between changes that a user may ask for, and where they ask
    // for changes without saying how often.
    static constexpr double kShortestChange = 1.0;
    static constexpr double kLongestChange = 3600.0;
    static constexpr double kDefaultChange = 30.0;
    // How long a change blends: an automatic one at most this long (and
    // at most half the time between changes), a change asked for quicker.
    static constexpr double kBlendSeconds = 2.0;
    static constexpr double kAskedBlendSeconds = 0.5;

    // Loads the first design into `a`; throws HostError when it cannot.
    DesignShow(ShowSetup setup, DesignSlot& a, DesignSlot& b);

    // Asked for; carried out at the next frame, or when the blend under way
    // is over (steps add up).
    void next();
    void previous();
    // `design`, from the show's list if it is there (by its file), else
    // put in after the one shown.
    void show(const ShowDesign& design);
    // While held, no automatic change.
    void setHeld(bool held) { held_ = held; }
    bool held() const { return held_; }

    // The design shown (the incoming one while a change blends).
    const ShowDesign& current() const { return designs_[current_]; }
    const std::vector<ShowDesign>& designs() const { return designs_; }
    // The user's decay from now on, over every design's.
    void setDecay(double decay) { userDecay_ = decay; }
    // The decay of the design shown.
    double decay() const { return decayOf(current()); }
    // Random numbers that follow the show's seed.
    DesignRandom& random() { return random_; }
    // One of the designs whose files are `files`, picked at random by the
    // show's numbers among those other than the one shown: its index, or
    // none when there is no other.
    std::optional<std::size_t> randomOther(const std::vector<std::string>& files);
    // Called as each design starts to show, the first one too (at once).
    void onChange(std::function<void(const ShowDesign&)> call);

    // What the next frame draws: the incoming plug-in and, while a change
    // blends, the outgoing one and the incoming one's share of the picture.
    struct Frame {
        const PluginDescriptor* incoming = nullptr;
        double incomingDecay = 0;
        const PluginDescriptor* outgoing = nullptr;  // null: no blend
        double outgoingDecay = 0;
        double share = 1;           // of the incoming, 0 to 1; 1 on a blend's last frame
        bool blendStarts = false;   // the first frame of a blend
    };
    Frame nextFrame();

private:
    double decayOf(const ShowDesign& d) const;
    // Loads `index` into the free plug-in and starts the blend; false (with
    // a warning) when it cannot be loaded.
    bool startChange(std::size_t index, double seconds);
    std::size_t step(std::size_t from, int by) const;

    std::vector<ShowDesign> designs_;
    DesignSlot* slots_[2];
    int shown_ = 0;  // the slot of the current design
    std::size_t current_ = 0;
    std::size_t target_ = 0;  // where the requests so far lead
    bool asked_ = false;      // the target was asked for (a quick blend)
    bool held_ = false;
    std::int64_t every_ = 0;  // frames between automatic changes; 0: none
    std::int64_t sinceChange_ = 0;
    int blendFrames_ = 0, blendFrame_ = 0;  // blendFrames_ 0: no blend
    double outgoingDecay_ = 0;
    int fps_;
    std::optional<double> userDecay_;
    double defaultDecay_;
    DesignRandom random_;
    std::function<void(const ShowDesign&)> onChange_;
};

}  // namespace skelmir::host

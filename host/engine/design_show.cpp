/*
 * Keeps an ordered list of designs and decides, frame by frame, which of two plug-in slots draws
 * what. Requests only move a target index; nextFrame compares it with the current one, loads the
 * target into the slot not shown and counts the blend. Time is measured in frames, so nextFrame
 * has to be called once for each picture. A new change waits until the blend is over, because both
 * slots are drawing until then.
 */
#include "host/engine/design_show.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/base/host_error.h"
#include "host/base/log.h"

namespace skelmir::host {

namespace {

// At least one frame, so a blend length is never zero, which would mean no blend.
int framesOf(double seconds, int fps) { return std::max(1, static_cast<int>(std::lround(seconds * fps))); }

}  // namespace

DesignShow::DesignShow(ShowSetup setup, DesignSlot& a, DesignSlot& b)
    : designs_(std::move(setup.designs)),
      slots_{&a, &b},
      fps_(setup.fps),
      userDecay_(setup.decay),
      defaultDecay_(setup.defaultDecay),
      random_(setup.seed) {
    // Must come before the code below, where size() - 1 would wrap round on an empty list.
    if (designs_.empty()) throw HostError("a show needs at least one design");
    // The list turned to start at the first one given, which stays first
    // when the others are shuffled.
    const std::size_t fixed = setup.first ? 1 : 0;
    if (setup.first) {
        // An index past the end is taken as the last design. With A B C D and first = 2, the
        // rotation gives C D A B.
        const auto first = designs_.begin() + static_cast<std::ptrdiff_t>(std::min(*setup.first, designs_.size() - 1));
        std::rotate(designs_.begin(), first, designs_.end());
    }
    if (setup.shuffle) {
        // Swaps each place from the end with a random one at or before it, but not before `fixed`,
        // so the same seed and list give the same order.
        for (std::size_t i = designs_.size() - 1; i > fixed; --i) {
            const std::size_t j = fixed + static_cast<std::size_t>(random_.below(static_cast<int>(i + 1 - fixed)));
            std::swap(designs_[i], designs_[j]);
        }
    }
    if (setup.changeEvery > 0) every_ = framesOf(setup.changeEvery, fps_);
    slots_[0]->load(designs_[0]);
}

void startWith(ShowSetup& setup, const ShowDesign& start) {
    const auto at = std::find_if(setup.designs.begin(), setup.designs.end(),
                                 [&](const ShowDesign& d) { return d.settings == start.settings; });
    if (at == setup.designs.end()) {
        setup.designs.insert(setup.designs.begin(), start);
        setup.first = std::size_t{0};
    } else {
        setup.first = static_cast<std::size_t>(at - setup.designs.begin());
    }
}

std::optional<std::size_t> DesignShow::randomOther(const std::vector<std::string>& files) {
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i] != current().settings) others.push_back(i);
    }
    // Returns before drawing a number, so the show's random sequence does not move on.
    if (others.empty()) return std::nullopt;
    return others[static_cast<std::size_t>(random_.below(static_cast<int>(others.size())))];
}

void DesignShow::onChange(std::function<void(const ShowDesign&)> call) {
    onChange_ = std::move(call);
    if (onChange_) onChange_(current());
}

std::size_t DesignShow::step(std::size_t from, int by) const {
    const auto n = static_cast<std::int64_t>(designs_.size());
    // The remainder of a negative number is negative or zero: from 0 by -1 with four designs gives
    // -1, then 3 after adding n.
    return static_cast<std::size_t>(((static_cast<std::int64_t>(from) + by) % n + n) % n);
}

void DesignShow::next() {
    // Steps from the target, not the current design, so two calls before a frame lead two designs
    // on.
    target_ = step(target_, 1);
    asked_ = true;
}

void DesignShow::previous() {
    target_ = step(target_, -1);
    asked_ = true;
}

void DesignShow::show(const ShowDesign& design) {
    const auto known = std::find_if(designs_.begin(), designs_.end(),
                                    [&](const ShowDesign& d) { return d.settings == design.settings; });
    if (known != designs_.end()) {
        target_ = static_cast<std::size_t>(known - designs_.begin());
    } else {
        // Inserting after the current design keeps current_ valid, but may move the list, so
        // references from current() and designs() do not outlast it.
        designs_.insert(designs_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, design);
        target_ = current_ + 1;
    }
    asked_ = true;
}

double DesignShow::decayOf(const ShowDesign& d) const {
    if (userDecay_) return *userDecay_;
    return d.decay.value_or(defaultDecay_);
}

bool DesignShow::startChange(std::size_t index, double seconds) {
    const int free = 1 - shown_;
    try {
        // Loads before any member changes; when it throws, the shown slot and the indices are
        // still as they were.
        slots_[free]->load(designs_[index]);
    } catch (const HostError& e) {
        warn(std::string(e.what()) + "; staying with " + current().name);
        return false;
    }
    // Read while current_ still names the outgoing design.
    outgoingDecay_ = decay();
    shown_ = free;
    current_ = index;
    blendFrames_ = framesOf(seconds, fps_);
    blendFrame_ = 0;
    sinceChange_ = 0;
    if (onChange_) onChange_(current());
    return true;
}

DesignShow::Frame DesignShow::nextFrame() {
    // Cleared one frame late, so that the blend's last frame, with a share of 1, is still drawn as
    // a blend.
    if (blendFrames_ > 0 && blendFrame_ >= blendFrames_) blendFrames_ = 0;
    if (blendFrames_ == 0) {
        // Runs only when no request is waiting, and clears asked_, which stays set after a next()
        // and previous() that cancel out.
        if (!held_ && every_ > 0 && sinceChange_ >= every_ && target_ == current_) {
            target_ = step(current_, 1);
            asked_ = false;
        }
        if (target_ != current_) {
            // A change every 30 s blends for 2 s, one every second for 0.5 s. With every_ at 0
            // this is 0, but then only asked changes get here.
            const double automatic = std::min(kBlendSeconds, static_cast<double>(every_) / fps_ / 2.0);
            // Dropping the target after a failed load keeps the request from being tried again on
            // the following frame.
            if (!startChange(target_, asked_ ? kAskedBlendSeconds : automatic)) target_ = current_;
            asked_ = false;
        }
    }
    Frame f;
    f.incoming = &slots_[shown_]->plugin();
    f.incomingDecay = decay();
    if (blendFrames_ > 0) {
        ++blendFrame_;
        f.outgoing = &slots_[1 - shown_]->plugin();
        // Its own decay as it was, unless the user set one since.
        f.outgoingDecay = userDecay_.value_or(outgoingDecay_);
        // The counter was raised first, so a blend of 30 frames runs from 1/30 to 30/30.
        f.share = static_cast<double>(blendFrame_) / blendFrames_;
        f.blendStarts = blendFrame_ == 1;
    }
    ++sinceChange_;
    return f;
}

}  // namespace skelmir::host

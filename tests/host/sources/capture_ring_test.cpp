// The ring between a capture thread and the window: every frame arrives once
// and in order, only the newest survive an overflow, and the state changes
// only when something changed.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/sources/capture_ring.h"

using skelmir::host::CaptureRing;

namespace {

// Frame i of a test signal: left i, right -i.
std::vector<float> frames(std::int64_t from, std::int64_t count) {
    std::vector<float> out;
    for (std::int64_t i = from; i < from + count; ++i) {
        out.push_back(static_cast<float>(i));
        out.push_back(static_cast<float>(-i));
    }
    return out;
}

TEST(CaptureRing, HandsOverEachFrameOnceInOrder) {
    struct Case {
        std::int64_t capacity;
        std::vector<std::int64_t> writes;  // frames per write
        int takeEvery;                     // writes between two takes
    };
    // Writes smaller, equal and larger than what is left before the wrap.
    for (const Case& c : {Case{8, {3, 3, 3, 3, 3}, 1}, Case{8, {5, 1, 7, 2}, 1}, Case{10, {4, 4, 2, 8, 1, 3}, 2},
                          Case{5, {5, 5, 5}, 1}}) {
        CaptureRing ring(c.capacity);
        std::int64_t written = 0, cursor = 0;
        std::vector<float> got;
        for (std::size_t w = 0; w < c.writes.size(); ++w) {
            const auto piece = frames(written, c.writes[w]);
            ring.write(piece.data(), c.writes[w]);
            written += c.writes[w];
            if ((w + 1) % static_cast<std::size_t>(c.takeEvery) == 0) ring.takeSince(cursor, got);
        }
        ring.takeSince(cursor, got);
        EXPECT_EQ(got, frames(0, written)) << "capacity " << c.capacity;
        EXPECT_EQ(cursor, written);
        EXPECT_EQ(ring.written(), written);
        EXPECT_EQ(ring.takeSince(cursor, got), 0);
    }
}

TEST(CaptureRing, KeepsOnlyTheNewestWhenTheReaderFallsBehind) {
    CaptureRing ring(6);
    std::int64_t cursor = 0;
    std::vector<float> got;
    // One write larger than the ring, and many small ones between takes.
    const auto big = frames(0, 15);
    ring.write(big.data(), 15);
    EXPECT_EQ(ring.takeSince(cursor, got), 6);
    EXPECT_EQ(got, frames(9, 6));
    for (std::int64_t i = 15; i < 30; ++i) ring.write(frames(i, 1).data(), 1);
    got.clear();
    EXPECT_EQ(ring.takeSince(cursor, got), 6);
    EXPECT_EQ(got, frames(24, 6));
    ring.writeSilence(2);
    got.clear();
    ring.takeSince(cursor, got);
    EXPECT_EQ(got, std::vector<float>(4, 0.0f));
    EXPECT_EQ(cursor, 32);
}

TEST(CaptureRing, AThreadWritingWhileAnotherTakes) {
    CaptureRing ring(48000);
    constexpr std::int64_t kTotal = 200000;
    std::thread writer([&] {
        for (std::int64_t i = 0; i < kTotal; i += 100) ring.write(frames(i, 100).data(), 100);
    });
    std::int64_t cursor = 0;
    std::vector<float> got;
    while (cursor < kTotal) ring.takeSince(cursor, got);
    writer.join();
    // The reader may have skipped ahead if it fell a whole ring behind;
    // what it got is always the signal's own frames, in order.
    ASSERT_FALSE(got.empty());
    for (std::size_t f = 1; f < got.size() / 2; ++f) ASSERT_LT(got[2 * (f - 1)], got[2 * f]) << f;
    EXPECT_EQ(got[got.size() - 2], static_cast<float>(kTotal - 1));
}

TEST(CaptureRing, StateChangesOnlyWithItsContent) {
    CaptureRing ring(4);
    EXPECT_EQ(ring.lastWrite(), CaptureRing::Clock::time_point{});
    std::uint64_t version = ring.state().version;
    auto changed = [&] {
        const std::uint64_t now = ring.state().version;
        const bool differs = now != version;
        version = now;
        return differs;
    };
    ring.setCapturing("Monitor of Speakers", "speakers.monitor");
    EXPECT_TRUE(changed());
    ring.setCapturing("Monitor of Speakers", "speakers.monitor");
    EXPECT_FALSE(changed());
    ring.setProblem("Monitor of Speakers is gone");
    EXPECT_TRUE(changed());
    ring.setProblem("Monitor of Speakers is gone");
    EXPECT_FALSE(changed());
    EXPECT_EQ(ring.state().device, "Monitor of Speakers");
    ring.setCapturing("Monitor of Speakers", "speakers.monitor");
    EXPECT_TRUE(changed());
    EXPECT_TRUE(ring.state().problem.empty());
    ring.setEnded();
    EXPECT_TRUE(changed());
    EXPECT_TRUE(ring.state().ended);
}

}  // namespace

// The cross-fade of a change of design: each picture at full strength for
// half the blend, channels summed and held at 255.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/picture/frame_blend.h"

using skelmir::host::crossFade;

namespace {

TEST(CrossFade, EachPictureKeepsItsStrengthForHalfTheBlend) {
    const std::uint32_t outgoing = 0xFF804020u, incoming = 0x00102040u;
    struct Case {
        double t;
        std::uint32_t out;
    } cases[] = {
        {0.0, 0x00804020u},   // the outgoing picture, top byte cleared
        {0.25, 0x00885040u},  // and half the incoming one
        {0.5, 0x00906060u},   // both whole
        {0.75, 0x00504050u},  // the outgoing at half
        {1.0, 0x00102040u},   // the incoming picture
        {1.5, 0x00102040u},   // held at the ends
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> out(5, 0);
        const std::vector<std::uint32_t> a(5, outgoing), b(5, incoming);
        crossFade(a.data(), b.data(), out.data(), out.size(), c.t);
        EXPECT_EQ(out, std::vector<std::uint32_t>(5, c.out)) << c.t;
    }
    // Bright on bright is held at white, channel by channel.
    const std::uint32_t a = 0x00F0F010u, b = 0x00F010F0u;
    std::uint32_t out = 0;
    crossFade(&a, &b, &out, 1, 0.5);
    EXPECT_EQ(out, 0x00FFFFFFu);
}

}  // namespace

/*
 * Turns whole degrees into sines by folding any angle into the first quarter turn and reading a
 * constant table there. Both public functions reduce their angle to 0..359 and then share one
 * helper, which splits off the sign, mirrors what is left about 90 degrees and looks it up.
 * Nothing is kept between calls, so they may come in any order and from any thread.
 */
#include "render/angle.h"

namespace skelmir {

// Written as exact binary values, computed at high precision and rounded to
// nearest once, so that no compiler or library rounding enters.
const double sineTable[90] = {
    0x0p+0,                // 0
    0x1.1df0b2b89dd1ep-6,  // 1
    0x1.1de58c9f7dc27p-5,  // 2
    0x1.acbc748efc90ep-5,  // 3
    0x1.1db8f6d6a5128p-4,  // 4
    0x1.64fd6b8c28103p-4,  // 5
    0x1.ac2609b3c576cp-4,  // 6
    0x1.f32d44c4f62d3p-4,  // 7
    0x1.1d06c968d9e19p-3,  // 8
    0x1.4060b67a85375p-3,  // 9
    0x1.63a1a7e0b738ap-3,  // 10
    0x1.86c6ddd76624fp-3,  // 11
    0x1.a9cd9ac4258f6p-3,  // 12
    0x1.ccb3236cdc675p-3,  // 13
    0x1.ef74bf2e4b91dp-3,  // 14
    0x1.0907dc1930690p-2,  // 15
    0x1.1a40add328e29p-2,  // 16
    0x1.2b637cf83d5c7p-2,  // 17
    0x1.3c6ef372fe950p-2,  // 18
    0x1.4d61bd000cddbp-2,  // 19
    0x1.5e3a8748a0bf5p-2,  // 20
    0x1.6ef801fced33cp-2,  // 21
    0x1.7f98deee59681p-2,  // 22
    0x1.901bd2298ffabp-2,  // 23
    0x1.a07f921061ad1p-2,  // 24
    0x1.b0c2d77379853p-2,  // 25
    0x1.c0e45dabe05c8p-2,  // 26
    0x1.d0e2e2b44de01p-2,  // 27
    0x1.e0bd274245078p-2,  // 28
    0x1.f071eedefa0ecp-2,  // 29
    0x1.0000000000000p-1,  // 30
    0x1.07b3120fddf13p-1,  // 31
    0x1.0f5193eacdd2ap-1,  // 32
    0x1.16daed770771dp-1,  // 33
    0x1.1e4e88411fd12p-1,  // 34
    0x1.25abcf87c4978p-1,  // 35
    0x1.2cf2304755a5ep-1,  // 36
    0x1.342119455beb6p-1,  // 37
    0x1.3b37fb1bdc939p-1,  // 38
    0x1.4236484487abep-1,  // 39
    0x1.491b7523c161dp-1,  // 40
    0x1.4fe6f81384fd4p-1,  // 41
    0x1.5698496e20bd8p-1,  // 42
    0x1.5d2ee398c9c2bp-1,  // 43
    0x1.63aa430e07310p-1,  // 44
    0x1.6a09e667f3bcdp-1,  // 45
    0x1.704d4e6a54d39p-1,  // 46
    0x1.7673fe0c86982p-1,  // 47
    0x1.7c7d7a833bec2p-1,  // 48
    0x1.82694b4a11c37p-1,  // 49
    0x1.8836fa2cf5039p-1,  // 50
    0x1.8de613515a328p-1,  // 51
    0x1.9376253f463d1p-1,  // 52
    0x1.98e6c0ea27a14p-1,  // 53
    0x1.9e3779b97f4a8p-1,  // 54
    0x1.a367e59158747p-1,  // 55
    0x1.a8779cda8eea5p-1,  // 56
    0x1.ad663a8ae2fdcp-1,  // 57
    0x1.b2335c2cda945p-1,  // 58
    0x1.b6dea1e76eadep-1,  // 59
    0x1.bb67ae8584caap-1,  // 60
    0x1.bfce277d339c7p-1,  // 61
    0x1.c411b4f6d2708p-1,  // 62
    0x1.c83201d3d2c6dp-1,  // 63
    0x1.cc2ebbb5638cap-1,  // 64
    0x1.d0079302dd767p-1,  // 65
    0x1.d3bc3aeff7f95p-1,  // 66
    0x1.d74c6982c666fp-1,  // 67
    0x1.dab7d7997cb58p-1,  // 68
    0x1.ddfe40effb805p-1,  // 69
    0x1.e11f642522d1cp-1,  // 70
    0x1.e41b02bfeb4cbp-1,  // 71
    0x1.e6f0e134454ffp-1,  // 72
    0x1.e9a0c6e7bdb1fp-1,  // 73
    0x1.ec2a7e35e7b80p-1,  // 74
    0x1.ee8dd4748bf15p-1,  // 75
    0x1.f0ca99f79ba25p-1,  // 76
    0x1.f2e0a214e870fp-1,  // 77
    0x1.f4cfc327a0080p-1,  // 78
    0x1.f697d6938b6c2p-1,  // 79
    0x1.f838b8c811c17p-1,  // 80
    0x1.f9b24942fe45cp-1,  // 81
    0x1.fb046a930947ap-1,  // 82
    0x1.fc2f025a23e8bp-1,  // 83
    0x1.fd31f94f867c6p-1,  // 84
    0x1.fe0d3b41815a2p-1,  // 85
    0x1.fec0b7170fff6p-1,  // 86
    0x1.ff4c5ed12e61dp-1,  // 87
    0x1.ffb0278bf0567p-1,  // 88
    0x1.ffec097f5af8ap-1,  // 89
};

namespace {
// Floor remainder: 0..359 for every int, INT_MIN included.
inline std::int32_t reduceDegrees(std::int32_t degrees) {
    std::int32_t a = degrees % 360;
    // The remainder takes the sign of the dividend, so a negative angle leaves -359..0 and one
    // added turn is enough: -450 gives -90, then 270.
    if (a < 0) a += 360;
    return a;
}

// Needs a in 0..359, or the lookup could leave the table. For 210 the sign turns negative and a
// becomes 30, giving -0.5; 150 keeps its sign and is mirrored to 30, giving +0.5.
inline double sineOfReduced(std::int32_t a) {
    double sign = 1.0;
    if (a > 180) {
        sign = -1.0;
        a -= 180;
    }
    if (a > 90) a = 180 - a;
    // Only 0 and 180 arrive here as 0, both with a positive sign, since 180 is not above 180.
    if (a == 0) return 0.0;
    // The table ends at 89, so 90 has to leave before the lookup; 270 comes here as 90 with a
    // negative sign.
    if (a == 90) return sign;
    return sign * sineTable[a];
}
}  // namespace

double sinDeg(std::int32_t degrees) { return sineOfReduced(reduceDegrees(degrees)); }

// The inner reduction leaves -90..269 after the subtraction, and the outer one brings the negative
// part back into range. For 60 that is -30, then 330, and the result is -0.5.
double sinDegMinus90(std::int32_t degrees) {
    // Reduce first so that subtracting the quarter turn cannot overflow.
    return sineOfReduced(reduceDegrees(reduceDegrees(degrees) - 90));
}

}  // namespace skelmir

// The text form of a map pair: twelve numbers, ',' between them, ';' at the
// end; blanks mean nothing.
#include <cstddef>
#include <cstring>

#include "fractal/affine_map.h"
#include "fractal/number_text.h"

namespace skelmir {

namespace {

constexpr int kPairValueCount = 12;
constexpr int kTokenLength = 9;

}  // namespace

void parseMapPair(MapPair& pair, const char* text) {
    char token[kTokenLength + 1];
    std::size_t tokenLength = 0;
    double values[kPairValueCount] = {};
    int valueCount = 0;
    int commaCount = 0;

    // A token longer than the buffer keeps its first nine characters and
    // still counts as one value.
    auto closeToken = [&] {
        token[tokenLength] = '\0';
        const double value = readDecimal({token, tokenLength});
        if (valueCount < kPairValueCount) values[valueCount++] = value;
        tokenLength = 0;
    };

    // The end of the text counts as the ';' that a cut value lost.
    for (const char* p = text;; ++p) {
        const char ch = *p;
        if (ch == ';' || ch == '\0') {
            closeToken();
            break;
        }
        if (ch == ',') {
            closeToken();
            ++commaCount;
        } else if (ch != ' ' && tokenLength < kTokenLength) {
            token[tokenLength++] = ch;
        }
    }

    // All twelve at once, or nothing.
    if (commaCount != kPairValueCount - 1) return;
    pair.first = {values[0], values[1], values[2], values[3], values[4], values[5]};
    pair.second = {values[6], values[7], values[8], values[9], values[10], values[11]};
}

void formatMapPair(MapPair pair, char (&out)[kMapPairTextSize]) {
    const double values[kPairValueCount] = {pair.first.a,  pair.first.b,  pair.first.c,  pair.first.d,
                                            pair.first.e,  pair.first.f,  pair.second.a, pair.second.b,
                                            pair.second.c, pair.second.d, pair.second.e, pair.second.f};

    // Only coefficients of huge magnitude make the text longer than out; it
    // is then cut, never written past the end.
    constexpr std::size_t kLimit = kMapPairTextSize - 1;
    std::size_t length = 0;
    auto append = [&](const char* piece, std::size_t count) {
        const std::size_t room = kLimit - length;
        const std::size_t taken = count < room ? count : room;
        std::memcpy(out + length, piece, taken);
        length += taken;
    };

    for (int i = 0; i < kPairValueCount; ++i) {
        char number[kFixed4MaxLength];
        append(number, writeFixed4(values[i], number));
        if (i == kPairValueCount - 1) {
            append(";", 1);
        } else if (i == 5) {
            append(",  ", 3);
        } else {
            append(",", 1);
        }
    }
    out[length] = '\0';
}

}  // namespace skelmir

// Profile files saved as UTF-16 little-endian with a byte-order mark (what
// text editors call "Unicode"). The profile functions work on a narrow form
// of such a file: its text after the mark in UTF-8, which maps ASCII 1:1, in
// a scratch file, so the line logic of narrow files serves both; a rewritten
// file is encoded back to UTF-16LE and gets its mark again.
//
// Broken files still round-trip exactly: an unpaired surrogate becomes the
// three-byte form of its code unit (only when the copy is made for a
// rewrite; for reading it becomes U+FFFD), and an odd last byte is kept
// aside and put back at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir {

// Whether the file starts with FF FE. A read error sets `failed`.
bool hasUtf16Mark(int fd, bool& failed);

struct NarrowCopy {
    int fd;           // the scratch file, positioned at its start; -1 for none
    bool hasOddByte;  // the file ended in half a code unit ...
    char oddByte;     // ... which was this byte
};

// Makes the narrow form of the UTF-16LE file fd (mark included), keeping
// unpaired surrogates exactly when `forRewrite` is set. The scratch file
// vanishes when closed. False on any error, with nothing left open.
bool makeNarrowCopy(int fd, bool forRewrite, NarrowCopy& copy);

// Encodes UTF-8, surrogate code points included, back to UTF-16LE one byte
// at a time. Start from a zeroed state.
struct Utf16Encoder {
    std::uint32_t codePoint;
    std::uint32_t minimum;  // smallest code point the sequence may hold
    int pending;            // continuation bytes still to come
};

// Feeds one byte; stores the 0, 2 or 4 bytes it completes in `out` and
// returns their count, or -1 where the bytes are not UTF-8.
int encodeUtf16(Utf16Encoder& encoder, unsigned char byte, char (&out)[4]);

// Whether text is well-formed UTF-8 without surrogate code points, so that
// UTF-16 can hold it and gives it back unchanged.
bool isUtf8(const char* text, std::size_t size);

}  // namespace skelmir

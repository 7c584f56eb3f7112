/*
 * Turns a UTF-16LE file into a UTF-8 scratch file, and UTF-8 bytes back into UTF-16LE. Decoding
 * joins bytes into units and units into code points across read boundaries, then goes through a
 * buffered writer whose failure flag ends the loop and decides the result. The way back is a state
 * machine fed one byte at a time; the UTF-8 check runs the same machine and only inspects its
 * output. Source files are read with pread, so the caller's file position does not move.
 */
#include "platform/profile_utf16.h"

#include <stdlib.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>

namespace skelmir {

namespace {

bool isHighSurrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A new file that no name refers to: it holds the narrow form only as long
// as it is open. Memory-backed where the system offers that.
int createScratch() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    const int fd = memfd_create("skelmir-profile", MFD_CLOEXEC);
    // Only ENOSYS, a kernel without this call, falls through to the temporary file; any other
    // error is returned as -1.
    if (fd >= 0 || errno != ENOSYS) return fd;
#endif
    char name[] = "/tmp/.skelmir-profile-XXXXXX";
    const int fd2 = mkstemp(name);
    if (fd2 >= 0) unlink(name);
    return fd2;
}

// Buffered writes to the scratch file; the first failure sticks.
struct ScratchWriter {
    int fd;
    bool failed;
    std::size_t used;
    char buf[4096];
};

void flushScratch(ScratchWriter& out) {
    std::size_t done = 0;
    // A write may take only part of the buffer, so the loop resumes at `done`.
    while (!out.failed && done < out.used) {
        const ssize_t n = write(out.fd, out.buf + done, out.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Emptied even after a failure, so later calls to putCodePoint still have room in `buf`.
    out.used = 0;
}

// Writes a code point as UTF-8; surrogates take the three-byte form.
void putCodePoint(ScratchWriter& out, std::uint32_t c) {
    // Four bytes is the longest form, so this one check covers each branch below.
    if (sizeof out.buf - out.used < 4) flushScratch(out);
    char* p = out.buf + out.used;
    if (c < 0x80) {
        p[0] = static_cast<char>(c);
        out.used += 1;
    } else if (c < 0x800) {
        p[0] = static_cast<char>(0xC0 | (c >> 6));
        p[1] = static_cast<char>(0x80 | (c & 0x3F));
        out.used += 2;
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC.
        p[0] = static_cast<char>(0xE0 | (c >> 12));
        p[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        p[2] = static_cast<char>(0x80 | (c & 0x3F));
        out.used += 3;
    } else {
        p[0] = static_cast<char>(0xF0 | (c >> 18));
        p[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        p[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        p[3] = static_cast<char>(0x80 | (c & 0x3F));
        out.used += 4;
    }
}

// A kept unit survives the way back: D800 is stored as ED A0 80, which encodeUtf16 turns into 00
// D8 again.
void putUnpaired(ScratchWriter& out, std::uint32_t unit, bool forRewrite) {
    putCodePoint(out, forRewrite ? unit : 0xFFFDu);
}

}  // namespace

// `failed` is set but never cleared here, so the caller must initialise it. A file shorter than
// two bytes is simply unmarked, not an error.
bool hasUtf16Mark(int fd, bool& failed) {
    unsigned char mark[2];
    std::size_t got = 0;
    while (got < sizeof mark) {
        const ssize_t n = pread(fd, mark + got, sizeof mark - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return mark[0] == 0xFF && mark[1] == 0xFE;
}

bool makeNarrowCopy(int fd, bool forRewrite, NarrowCopy& copy) {
    copy.fd = -1;
    copy.hasOddByte = false;
    copy.oddByte = '\0';
    ScratchWriter out;
    out.fd = createScratch();
    // Without a scratch file the loop and the flush do nothing, and control reaches the common
    // error exit.
    out.failed = out.fd < 0;
    out.used = 0;

    unsigned char chunk[4096];
    off_t offset = 2;       // behind the mark
    bool haveByte = false;  // a unit's first byte from the previous chunk
    unsigned char firstByte = 0;
    // A high surrogate waits here for its partner, which may arrive in the next chunk.
    bool haveHigh = false;
    std::uint32_t high = 0;
    while (!out.failed) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) out.failed = true;
        if (n <= 0) break;
        offset += n;
        for (ssize_t i = 0; i < n; ++i) {
            if (!haveByte) {
                firstByte = chunk[i];
                haveByte = true;
                continue;
            }
            haveByte = false;
            const std::uint32_t unit = firstByte | (static_cast<std::uint32_t>(chunk[i]) << 8);
            if (haveHigh) {
                haveHigh = false;
                if (isLowSurrogate(unit)) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                    putCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                    continue;
                }
                // No `continue` here: the current unit is still unhandled and may itself start a
                // new pair.
                putUnpaired(out, high, forRewrite);
            }
            if (isHighSurrogate(unit)) {
                haveHigh = true;
                high = unit;
            } else if (isLowSurrogate(unit)) {
                putUnpaired(out, unit, forRewrite);
            } else {
                putCodePoint(out, unit);
            }
        }
    }
    if (haveHigh) putUnpaired(out, high, forRewrite);
    flushScratch(out);
    // Writing left the position at the end, so it is rewound for the reader.
    if (out.failed || lseek(out.fd, 0, SEEK_SET) != 0) {
        if (out.fd >= 0) close(out.fd);
        return false;
    }
    copy.fd = out.fd;
    copy.hasOddByte = haveByte;
    // Meaningful only with hasOddByte; otherwise it is just the first byte of the last whole unit.
    copy.oddByte = static_cast<char>(firstByte);
    return true;
}

// After -1 the state may still be mid-sequence, so zero it before encoding other text.
int encodeUtf16(Utf16Encoder& e, unsigned char byte, char (&out)[4]) {
    if (e.pending == 0) {
        if (byte < 0x80) {
            out[0] = static_cast<char>(byte);
            out[1] = '\0';
            return 2;
        }
        if ((byte & 0xE0) == 0xC0) {
            e.codePoint = byte & 0x1Fu;
            e.minimum = 0x80;
            e.pending = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            e.codePoint = byte & 0x0Fu;
            e.minimum = 0x800;
            e.pending = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            e.codePoint = byte & 0x07u;
            e.minimum = 0x10000;
            e.pending = 3;
        } else {
            // A continuation byte with no lead (80..BF), or F8..FF.
            return -1;
        }
        return 0;
    }
    if ((byte & 0xC0) != 0x80) return -1;
    e.codePoint = (e.codePoint << 6) | (byte & 0x3Fu);
    if (--e.pending > 0) return 0;
    const std::uint32_t c = e.codePoint;
    // Rejects overlong forms, which would not come back unchanged: C0 80 decodes to 0, below the
    // minimum 0x80.
    if (c < e.minimum || c > 0x10FFFF) return -1;
    if (c < 0x10000) {
        out[0] = static_cast<char>(c & 0xFF);
        out[1] = static_cast<char>(c >> 8);
        return 2;
    }
    // U+1F600 leaves 0xF600, which splits into D83D and DE00, stored as 3D D8 00 DE.
    const std::uint32_t high = 0xD800 + ((c - 0x10000) >> 10);
    const std::uint32_t low = 0xDC00 + ((c - 0x10000) & 0x3FF);
    out[0] = static_cast<char>(high & 0xFF);
    out[1] = static_cast<char>(high >> 8);
    out[2] = static_cast<char>(low & 0xFF);
    out[3] = static_cast<char>(low >> 8);
    return 4;
}

bool isUtf8(const char* text, std::size_t size) {
    Utf16Encoder encoder{};
    char units[4];
    for (std::size_t i = 0; i < size; ++i) {
        const int n = encodeUtf16(encoder, static_cast<unsigned char>(text[i]), units);
        if (n < 0) return false;
        // Four bytes are a proper pair by construction, so only single units can be stray
        // surrogates.
        if (n == 2) {
            const std::uint32_t unit = static_cast<unsigned char>(units[0]) |
                                       (static_cast<std::uint32_t>(static_cast<unsigned char>(units[1])) << 8);
            if (isHighSurrogate(unit) || isLowSurrogate(unit)) return false;
        }
    }
    // Text cut off inside a sequence fails; empty text passes.
    return encoder.pending == 0;
}

}  // namespace skelmir

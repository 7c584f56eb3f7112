/*
 * Splits a file into lines and notes the byte offsets where a section name, key and value begin
 * and end. nextLine() draws bytes through peekByte() and takeByte(), passes content to
 * addContentByte() and closes the line with finishLine(). The LineReader carries the position
 * between calls, so startLines() must come first. rangeEquals() compares a noted range using
 * pread, which leaves the descriptor's read position, and so a scan in progress, undisturbed.
 */
#include "platform/profile_lines.h"

#include <unistd.h>

#include <cerrno>

namespace skelmir {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The byte at the read position, refilling the buffer when it is used up.
bool peekByte(LineReader& reader, char& c) {
    if (reader.pos == reader.len) {
        // Once the end or an error is met, read is not called again.
        if (reader.atEnd) return false;
        ssize_t n;
        do {
            n = read(reader.fd, reader.buf, sizeof reader.buf);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            // A result of 0 is the end of the file; only a negative one is an error.
            reader.failed = n < 0;
            reader.atEnd = true;
            return false;
        }
        reader.pos = 0;
        reader.len = static_cast<std::size_t>(n);
    }
    c = reader.buf[reader.pos];
    return true;
}

// Call only after peekByte() returned true. Both counters move together, which keeps offset the
// file position of buf[pos].
void takeByte(LineReader& reader) {
    ++reader.pos;
    ++reader.offset;
}

void clearLine(ProfileLine& line, std::int64_t start) {
    line.start = start;
    line.end = -1;
    line.next = -1;
    line.lineEnd = LineEnd::none;
    line.cutAtNul = false;
    line.first = -1;
    line.firstChar = '\0';
    line.header = false;
    line.nameStart = -1;
    line.nameEnd = -1;
    line.equals = -1;
    line.keyEnd = -1;
    line.valueStart = -1;
    line.valueEnd = -1;
    line.valueFirst = '\0';
    line.valueLast = '\0';
}

// Ends the line at offset `at` (where its line end begins) and fills in the
// empty name and value ranges so that callers need no -1 checks for them.
void finishLine(ProfileLine& line, std::int64_t at, std::int64_t next, LineEnd lineEnd) {
    // A NUL may already have set the end, which then stays.
    if (line.end < 0) line.end = at;
    line.next = next;
    line.lineEnd = lineEnd;
    // "[ ]" at offset 0 gets the empty name range [1, 1), and "A=" there the empty value range [2,
    // 2).
    if (line.header && line.nameStart < 0) line.nameStart = line.nameEnd = line.first + 1;
    if (line.equals >= 0 && line.valueStart < 0) line.valueStart = line.valueEnd = line.equals + 1;
}

// One content byte at offset o of a line whose content is still open.
void addContentByte(ProfileLine& line, bool& insideBrackets, std::int64_t& lastNonBlankEnd, char c, std::int64_t o) {
    // For " Key = v" at offset 0 this gives first 1, keyEnd 4, equals 5 and the value [7, 8).
    // Blanks move no end, so inner ones count and trailing ones do not: "[ a b ]" has the name [2,
    // 5).
    const bool blank = isBlank(c);
    if (line.first < 0 && !blank) {
        line.first = o;
        line.firstChar = c;
        if (c == '[') {
            line.header = true;
            insideBrackets = true;
            lastNonBlankEnd = o + 1;
            return;
        }
    }
    if (insideBrackets) {
        if (c == ']') {
            insideBrackets = false;
        } else if (!blank) {
            if (line.nameStart < 0) line.nameStart = o;
            line.nameEnd = o + 1;
        }
    }
    if (line.equals < 0) {
        if (c == '=') {
            line.equals = o;
            // With '=' as the first non-blank byte there is no key text yet, so the key becomes an
            // empty range.
            line.keyEnd = line.first == o ? o : lastNonBlankEnd;
        }
    } else if (!blank) {
        if (line.valueStart < 0) {
            line.valueStart = o;
            line.valueFirst = c;
        }
        line.valueEnd = o + 1;
        line.valueLast = c;
    }
    if (!blank) lastNonBlankEnd = o + 1;
}

}  // namespace

void startLines(LineReader& reader, int fd) {
    reader.fd = fd;
    reader.offset = 0;
    reader.pos = 0;
    reader.len = 0;
    reader.atEnd = false;
    reader.failed = false;
}

bool nextLine(LineReader& reader, ProfileLine& line) {
    clearLine(line, reader.offset);
    bool insideBrackets = false;
    std::int64_t lastNonBlankEnd = -1;
    char c;
    while (peekByte(reader, c)) {
        const std::int64_t o = reader.offset;
        takeByte(reader);
        if (c == '\n') {
            finishLine(line, o, o + 1, LineEnd::lf);
            return true;
        }
        if (c == '\r') {
            char following;
            // Peeking may refill the buffer, so a CR and LF split between two reads still count as
            // one line end.
            if (peekByte(reader, following) && following == '\n') {
                takeByte(reader);
                finishLine(line, o, o + 2, LineEnd::crlf);
            } else {
                finishLine(line, o, o + 1, LineEnd::cr);
            }
            return true;
        }
        // Bytes after a NUL are still read to find the line end, but describe nothing.
        if (line.cutAtNul) continue;
        if (c == '\0') {
            // A NUL ends what the line says: names and values never hold one,
            // so a value read back is always as long as its C string.
            line.cutAtNul = true;
            line.end = o;
            continue;
        }
        addContentByte(line, insideBrackets, lastNonBlankEnd, c, o);
    }
    // A last line without a line end is still returned. So is the part read before an error; the
    // next call then returns false, and failed tells why.
    if (reader.offset == line.start) return false;  // nothing after the last line end
    finishLine(line, reader.offset, reader.offset, LineEnd::none);
    return true;
}

int lineEndSize(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::none:
            return 0;
        case LineEnd::lf:
        case LineEnd::cr:
            return 1;
        case LineEnd::crlf:
            return 2;
    }
    return 0;
}

const char* lineEndText(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::none:
            return "";
        case LineEnd::lf:
            return "\n";
        case LineEnd::cr:
            return "\r";
        case LineEnd::crlf:
            return "\r\n";
    }
    return "";
}

bool rangeEquals(int fd, std::int64_t offset, std::int64_t length, const char* text, std::size_t textLength,
                 bool foldCase) {
    // The sign is tested before the cast, which would turn -1 into a huge number. Two empty ranges
    // are equal without any read.
    if (length < 0 || static_cast<std::uint64_t>(length) != textLength) return false;
    char chunk[256];
    std::size_t done = 0;
    while (done < textLength) {
        std::size_t want = textLength - done;
        if (want > sizeof chunk) want = sizeof chunk;
        // pread may return less than asked, so done advances by what came: 300 bytes take at least
        // two rounds, 256 and 44.
        const ssize_t n = pread(fd, chunk, want, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            char a = chunk[i];
            char b = text[done + static_cast<std::size_t>(i)];
            if (foldCase) {
                a = foldAscii(a);
                b = foldAscii(b);
            }
            if (a != b) return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace skelmir

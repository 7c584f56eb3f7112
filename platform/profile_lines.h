// Line-by-line reading of a profile file without holding any line in memory:
// each line is described by file offsets, and the few byte ranges that
// matter (names, values) are fetched afterwards with pread. So a line of any
// length, or a file of any size, costs one fixed buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skelmir {

enum class LineEnd : std::uint8_t { none, lf, cr, crlf };

// One line of the file. All positions are byte offsets into the file;
// -1 means "not present". Blanks are ' ' and '\t'.
struct ProfileLine {
    std::int64_t start;      // first byte of the line
    std::int64_t end;        // one past the line's content (before its line end)
    std::int64_t next;       // first byte of the following line
    LineEnd lineEnd;         // what ended the line (none: the file's last line)
    bool cutAtNul;           // a NUL byte ended the content; bytes up to the line end are ignored
    std::int64_t first;      // first non-blank byte, -1 for a blank line
    char firstChar;          // the byte at `first`
    bool header;             // the first non-blank byte is '['
    std::int64_t nameStart;  // header: name inside "[ ]" without blanks (empty: nameStart == nameEnd)
    std::int64_t nameEnd;
    std::int64_t equals;      // first '=', -1 if none
    std::int64_t keyEnd;      // one past the last non-blank byte before '='; the key is [first, keyEnd)
    std::int64_t valueStart;  // value after '=' without blanks (empty: valueStart == valueEnd)
    std::int64_t valueEnd;
    char valueFirst;  // first and last byte of the value
    char valueLast;
};

// Reads a file front to back. Fill it with fd and call nextLine until it
// returns false; `failed` then tells a read error from the end of the file.
struct LineReader {
    int fd;
    std::int64_t offset;  // file offset of buf[pos]
    std::size_t pos;
    std::size_t len;
    bool atEnd;
    bool failed;
    char buf[4096];
};

void startLines(LineReader& reader, int fd);
bool nextLine(LineReader& reader, ProfileLine& line);

// Number of bytes of a line end.
int lineEndSize(LineEnd lineEnd);
const char* lineEndText(LineEnd lineEnd);

// Whether the file bytes [offset, offset + length) equal text[0, textLength),
// ASCII letters compared without regard to case when foldCase is set.
// A read error compares unequal.
bool rangeEquals(int fd, std::int64_t offset, std::int64_t length, const char* text, std::size_t textLength,
                 bool foldCase);

}  // namespace skelmir

// The profile-string functions for systems that do not have them, with the
// file semantics that settings written by hand or by other programs rely on:
//
// - Section and key names compare without regard to ASCII letter case, as
//   whole names. Blanks and tabs around names, around values and inside
//   "[ ]" do not count. A line splits at its first '='. A value in matching
//   double or single quotes (at least two characters) loses them.
// - There is no comment syntax inside a value: a ';' in a value is part of
//   it. A line starting with ';' is a key nobody asks for. Other lines
//   without '=' (apart from "[section]" headers) are ignored. "KEY=" is
//   present and empty.
// - Of duplicate keys the first counts, and only the first section of a
//   name is searched.
// - CRLF, LF and a lone CR all end a line; a NUL byte ends a line's content
//   (the rest of that line is ignored, and kept as it is when writing).
// - Trailing spaces of a default are dropped: "12  " gives "12". Tabs and
//   leading spaces stay.
// - A file starting with FF FE is UTF-16 little-endian. Its names and values
//   are given and taken in UTF-8 (ASCII as it is), and a write keeps it
//   UTF-16LE with its mark; see profile_utf16.h. Text that UTF-16 cannot
//   hold unchanged (not UTF-8) is refused for such a file. A UTF-8 mark is
//   no mark: it belongs to the first line, so a header there is not found.
//
// Writing keeps every other byte of the file. The new content goes to a
// temporary file in the same folder, which is flushed to the disk and then
// renamed over the original, so the settings are either the old ones or the
// new ones, never half of each.
//
// The enumerating and deleting forms of the Windows functions (NULL section
// or key) are not provided: reading gives "" and writing changes nothing and
// returns 0. A NULL value when writing deletes the key's line.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/profile.h"
#include "platform/profile_fault.h"
#include "platform/profile_lines.h"
#include "platform/profile_utf16.h"

namespace skelmir {

namespace {

ProfileFaultHook gFaultHook = nullptr;

// Whether the fault hook makes this step fail; sets errno like an I/O error.
bool injectedFault(ProfileWriteStep step) {
    if (gFaultHook != nullptr && gFaultHook(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

struct Text {
    const char* data;
    std::size_t size;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

Text trimmed(const char* s) {
    std::size_t n = std::strlen(s);
    while (n > 0 && isBlank(s[0])) {
        ++s;
        --n;
    }
    while (n > 0 && isBlank(s[n - 1])) --n;
    return Text{s, n};
}

bool contains(Text t, char c) { return std::memchr(t.data, c, t.size) != nullptr; }

bool hasLineBreak(Text t) { return contains(t, '\n') || contains(t, '\r'); }

int openForReading(const char* path) {
    // O_NONBLOCK: opening a FIFO must not hang; it is refused below anyway.
    return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Reads exactly `count` bytes at `offset`; false on an error or a file
// that turned out shorter.
bool readExactly(int fd, char* out, std::size_t count, std::int64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            pread(fd, out + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t copyCut(char* buffer, std::uint32_t size, const char* text, std::size_t length) {
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<std::uint32_t>(length);
}

// ---------------------------------------------------------------- reading

// Finds the value of key in the first section named `section`. On success
// [start, end) is the value as returned (blanks and quotes removed). A read
// error counts as not found, so the caller gets the default.
bool findValue(int fd, Text section, Text key, std::int64_t& start, std::int64_t& end) {
    LineReader reader;
    startLines(reader, fd);
    ProfileLine line;
    bool inSection = false;
    while (nextLine(reader, line)) {
        if (line.header) {
            if (inSection) return false;  // the first section of that name had no such key
            inSection =
                rangeEquals(fd, line.nameStart, line.nameEnd - line.nameStart, section.data, section.size, true);
            continue;
        }
        if (!inSection || line.equals < 0) continue;
        if (!rangeEquals(fd, line.first, line.keyEnd - line.first, key.data, key.size, true)) {
            continue;
        }
        start = line.valueStart;
        end = line.valueEnd;
        const char q = line.valueFirst;
        if (end - start >= 2 && (q == '"' || q == '\'') && line.valueLast == q) {
            ++start;
            --end;
        }
        return true;
    }
    return false;
}

std::uint32_t readProfileString(const char* sectionName, const char* keyName, const char* defaultValue, char* buffer,
                                std::uint32_t size, const char* path) {
    if (buffer == nullptr || size == 0) return 0;
    if (sectionName == nullptr || keyName == nullptr) return copyCut(buffer, size, "", 0);
    const char* fallback = defaultValue != nullptr ? defaultValue : "";
    std::size_t fallbackLength = std::strlen(fallback);
    while (fallbackLength > 0 && fallback[fallbackLength - 1] == ' ') --fallbackLength;
    if (path == nullptr) return copyCut(buffer, size, fallback, fallbackLength);

    const int fd = openForReading(path);
    if (fd < 0) return copyCut(buffer, size, fallback, fallbackLength);
    struct stat info;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t copied = 0;
    bool found = false;
    bool failed = false;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // A UTF-16 file is searched in its narrow form.
        int text = fd;
        NarrowCopy copy{-1, false, '\0'};
        if (hasUtf16Mark(fd, failed)) text = makeNarrowCopy(fd, false, copy) ? copy.fd : -1;
        found = !failed && text >= 0 && findValue(text, trimmed(sectionName), trimmed(keyName), start, end);
        if (found) {
            std::int64_t length = end - start;
            if (length > static_cast<std::int64_t>(size - 1)) length = size - 1;
            copied = static_cast<std::uint32_t>(length);
            found = readExactly(text, buffer, copied, start);
            buffer[found ? copied : 0] = '\0';
        }
        if (copy.fd >= 0) close(copy.fd);
    }
    close(fd);
    if (!found) return copyCut(buffer, size, fallback, fallbackLength);
    return copied;
}

// ---------------------------------------------------------------- writing

// Where a write goes in the file as it stands.
struct WritePlan {
    std::int64_t size;    // bytes in the file
    LineEnd lineEnd;      // the file's own line end, for the lines we add
    LineEnd lastLineEnd;  // how the file's last line ends
    bool sectionFound;
    std::int64_t anchorNext;  // a missing key goes in front of this offset ...
    LineEnd anchorLineEnd;    // ... behind a line that ends like this
    bool keyFound;
    ProfileLine keyLine;
};

// New keys go behind the section's last line that is neither blank nor a
// ';' comment (or straight behind the header), so that blank lines and a
// comment that introduces the next section stay in front of that section.
bool planWrite(int fd, Text section, Text key, WritePlan& plan) {
    LineReader reader;
    startLines(reader, fd);
    ProfileLine line;
    bool inSection = false;
    while (nextLine(reader, line)) {
        if (plan.lineEnd == LineEnd::none) plan.lineEnd = line.lineEnd;
        plan.size = line.next;
        plan.lastLineEnd = line.lineEnd;
        if (line.header) {
            if (inSection) {
                inSection = false;
            } else if (!plan.sectionFound && rangeEquals(fd, line.nameStart, line.nameEnd - line.nameStart,
                                                         section.data, section.size, true)) {
                plan.sectionFound = true;
                inSection = true;
                plan.anchorNext = line.next;
                plan.anchorLineEnd = line.lineEnd;
            }
            continue;
        }
        if (!inSection || line.first < 0) continue;
        if (line.firstChar != ';') {
            plan.anchorNext = line.next;
            plan.anchorLineEnd = line.lineEnd;
        }
        if (!plan.keyFound && line.equals >= 0 &&
            rangeEquals(fd, line.first, line.keyEnd - line.first, key.data, key.size, true)) {
            plan.keyFound = true;
            plan.keyLine = line;
        }
    }
    return !reader.failed;
}

// Whether the key's line already reads exactly "Key=value".
bool lineAlreadyReads(int fd, const ProfileLine& line, Text value) {
    return line.first == line.start && line.keyEnd == line.equals && !line.cutAtNul &&
           line.end - (line.equals + 1) == static_cast<std::int64_t>(value.size) &&
           rangeEquals(fd, line.equals + 1, line.end - (line.equals + 1), value.data, value.size, false);
}

// Buffered output to the temporary file; the first failure sticks. For a
// UTF-16 file the content put is UTF-8 and goes out as UTF-16LE.
struct Output {
    int fd;
    bool failed;
    bool utf16;
    Utf16Encoder encoder;
    std::size_t used;
    char buf[4096];
};

void flushOutput(Output& out) {
    std::size_t done = 0;
    while (!out.failed && done < out.used) {
        if (injectedFault(ProfileWriteStep::writeData)) {
            out.failed = true;
            break;
        }
        const ssize_t n = write(out.fd, out.buf + done, out.used - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.failed = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    out.used = 0;
}

void putBytes(Output& out, const char* data, std::size_t size) {
    while (size > 0 && !out.failed) {
        std::size_t room = sizeof out.buf - out.used;
        if (room == 0) {
            flushOutput(out);
            continue;
        }
        if (room > size) room = size;
        std::memcpy(out.buf + out.used, data, room);
        out.used += room;
        data += room;
        size -= room;
    }
}

void put(Output& out, const char* data, std::size_t size) {
    if (!out.utf16) {
        putBytes(out, data, size);
        return;
    }
    char units[4];
    for (std::size_t i = 0; i < size && !out.failed; ++i) {
        const int n = encodeUtf16(out.encoder, static_cast<unsigned char>(data[i]), units);
        if (n < 0) {
            out.failed = true;  // cannot happen for checked text; never write a guess
            return;
        }
        putBytes(out, units, static_cast<std::size_t>(n));
    }
}

void put(Output& out, Text text) { put(out, text.data, text.size); }

void put(Output& out, const char* text) { put(out, text, std::strlen(text)); }

// Copies the bytes [from, to) of the original file.
void copyRange(Output& out, int fd, std::int64_t from, std::int64_t to) {
    char chunk[4096];
    while (from < to && !out.failed) {
        std::size_t want = sizeof chunk;
        if (static_cast<std::int64_t>(want) > to - from) want = static_cast<std::size_t>(to - from);
        if (!readExactly(fd, chunk, want, from)) {
            out.failed = true;
            return;
        }
        put(out, chunk, want);
        from += static_cast<std::int64_t>(want);
    }
}

// `in` is the file's text: the file itself, or a UTF-16 file's narrow copy,
// whose mark and odd last byte `copy` gives back.
void writeContent(Output& out, int in, const NarrowCopy* copy, const WritePlan& plan, Text section, Text key,
                  const Text* value) {
    const char* eol = lineEndText(plan.lineEnd);
    if (copy != nullptr) putBytes(out, "\xFF\xFE", 2);
    out.utf16 = copy != nullptr;
    if (plan.keyFound) {
        const ProfileLine& line = plan.keyLine;
        copyRange(out, in, 0, line.start);
        if (value != nullptr) {
            copyRange(out, in, line.first, line.keyEnd);  // the key as the file spells it
            put(out, "=");
            put(out, *value);
            put(out, lineEndText(line.lineEnd));
        }
        copyRange(out, in, line.next, plan.size);
    } else if (plan.sectionFound) {
        copyRange(out, in, 0, plan.anchorNext);
        if (plan.anchorLineEnd == LineEnd::none) put(out, eol);
        put(out, key);
        put(out, "=");
        put(out, *value);
        put(out, eol);
        copyRange(out, in, plan.anchorNext, plan.size);
    } else {
        if (in >= 0) copyRange(out, in, 0, plan.size);
        if (plan.size > 0 && plan.lastLineEnd == LineEnd::none) put(out, eol);
        put(out, "[");
        put(out, section);
        put(out, "]");
        put(out, eol);
        put(out, key);
        put(out, "=");
        put(out, *value);
        put(out, eol);
    }
    if (out.utf16 && out.encoder.pending != 0) out.failed = true;
    out.utf16 = false;
    if (copy != nullptr && copy->hasOddByte) putBytes(out, &copy->oddByte, 1);
    flushOutput(out);
}

// Follows a chain of symbolic links to the file that is to be replaced, so
// the links stay in place. A target that does not exist yet is fine.
bool resolveTarget(const char* path, char (&target)[PATH_MAX]) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof target) return false;
    std::memcpy(target, path, length + 1);
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info;
        if (lstat(target, &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        char link[PATH_MAX];
        const ssize_t n = readlink(target, link, sizeof link - 1);
        if (n <= 0) return false;
        link[n] = '\0';
        if (link[0] == '/') {
            std::memcpy(target, link, static_cast<std::size_t>(n) + 1);
            continue;
        }
        // A relative link is relative to the folder holding it.
        const char* slash = std::strrchr(target, '/');
        const std::size_t folder = slash != nullptr ? static_cast<std::size_t>(slash - target) + 1 : 0;
        if (folder + static_cast<std::size_t>(n) >= sizeof target) return false;
        std::memcpy(target + folder, link, static_cast<std::size_t>(n) + 1);
    }
    errno = ELOOP;
    return false;
}

std::size_t folderLength(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

// Creates a new, empty file next to target with a name nobody else uses.
// The name starts with '.' so that a file left by a crash stays out of view.
int createTemporary(const char* target, char (&name)[PATH_MAX], mode_t mode) {
    static std::atomic<std::uint64_t> counter{0};
    if (injectedFault(ProfileWriteStep::createTemp)) return -1;
    const std::size_t folder = folderLength(target);
    std::size_t baseLength = std::strlen(target + folder);
    if (baseLength > 200) baseLength = 200;  // stay below the longest file name
    constexpr std::size_t kSuffix = 1 + 12;  // '.' and twelve hex digits
    if (folder + 1 + baseLength + kSuffix >= sizeof name) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(name, target, folder);
    name[folder] = '.';
    std::memcpy(name + folder + 1, target + folder, baseLength);
    char* suffix = name + folder + 1 + baseLength;
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t bits = (static_cast<std::uint64_t>(getpid()) << 40) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                             (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                             (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        suffix[0] = '.';
        for (int i = 12; i >= 1; --i) {
            suffix[i] = "0123456789abcdef"[bits & 15u];
            bits >>= 4;
        }
        suffix[kSuffix] = '\0';
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes the rename itself durable; a failure here loses nothing.
void syncFolder(const char* target) {
    char folder[PATH_MAX];
    const std::size_t length = folderLength(target);
    if (length == 0) {
        folder[0] = '.';
        folder[1] = '\0';
    } else {
        std::memcpy(folder, target, length);
        folder[length] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes the new content to a temporary file and renames it over target.
// `in` is the current file's text (-1 for none; see writeContent for
// `copy`) and `info` the file's status.
bool replaceFile(const char* target, int in, const NarrowCopy* copy, const struct stat* info, const WritePlan& plan,
                 Text section, Text key, const Text* value) {
    char temporary[PATH_MAX];
    // A new file gets the permissions any newly created file gets (0666
    // less the umask); a replaced one keeps its own.
    const int fd = createTemporary(target, temporary, info != nullptr ? 0600 : 0666);
    if (fd < 0) return false;
    bool ok = true;
    if (info != nullptr) {
        if (fchown(fd, info->st_uid, info->st_gid) != 0) {
            // Only the owner's own ids or root can do this; the file then
            // belongs to whoever writes it, as an edited file would.
        }
        ok = fchmod(fd, info->st_mode & 07777) == 0;
    }
    if (ok) {
        Output out;
        out.fd = fd;
        out.failed = false;
        out.utf16 = false;
        out.encoder = Utf16Encoder{};
        out.used = 0;
        writeContent(out, in, copy, plan, section, key, value);
        ok = !out.failed;
    }
    ok = ok && !injectedFault(ProfileWriteStep::syncTemp) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && !injectedFault(ProfileWriteStep::replace) && rename(temporary, target) == 0;
    if (!ok) {
        unlink(temporary);
        return false;
    }
    syncFolder(target);
    return true;
}

bool writeProfileString(const char* sectionName, const char* keyName, const char* valueText, const char* path) {
    if (sectionName == nullptr || keyName == nullptr || path == nullptr) return false;
    const Text section = trimmed(sectionName);
    const Text key = trimmed(keyName);
    // Names that could not be read back as written are refused.
    if (section.size == 0 || hasLineBreak(section) || contains(section, ']')) return false;
    if (key.size == 0 || hasLineBreak(key) || contains(key, '=') || key.data[0] == '[') {
        return false;
    }
    Text value{nullptr, 0};
    if (valueText != nullptr) {
        value = trimmed(valueText);
        if (hasLineBreak(value)) return false;  // would split into lines of its own
    }

    char target[PATH_MAX];
    if (!resolveTarget(path, target)) return false;

    WritePlan plan{};
    plan.lineEnd = LineEnd::none;
    plan.lastLineEnd = LineEnd::none;
    struct stat info;
    const int file = openForReading(target);
    int in = file;  // the file's text
    NarrowCopy copy{-1, false, '\0'};
    bool utf16 = false;
    if (file < 0) {
        // Only a file that is not there may be created; one that cannot be
        // read must not be replaced by a file holding just this key.
        if (errno != ENOENT) return false;
    } else {
        bool failed = false;
        bool usable =
            fstat(file, &info) == 0 && S_ISREG(info.st_mode) && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) == 0;
        if (usable) utf16 = hasUtf16Mark(file, failed);
        if (utf16) {
            // Only text that UTF-16 holds unchanged goes into such a file.
            usable = isUtf8(section.data, section.size) && isUtf8(key.data, key.size) &&
                     isUtf8(value.data, value.size) && makeNarrowCopy(file, true, copy);
            in = copy.fd;
        }
        usable = usable && !failed && planWrite(in, section, key, plan);
        if (!usable) {
            if (copy.fd >= 0) close(copy.fd);
            close(file);
            return false;
        }
    }
    if (plan.lineEnd == LineEnd::none) plan.lineEnd = LineEnd::crlf;

    bool ok;
    if (valueText == nullptr && !plan.keyFound) {
        ok = true;  // nothing to delete
    } else if (valueText != nullptr && plan.keyFound && lineAlreadyReads(in, plan.keyLine, value)) {
        ok = true;  // already as asked; leave the file untouched
    } else {
        ok = replaceFile(target, in, utf16 ? &copy : nullptr, file >= 0 ? &info : nullptr, plan, section, key,
                         valueText != nullptr ? &value : nullptr);
    }
    if (copy.fd >= 0) close(copy.fd);
    if (file >= 0) close(file);
    return ok;
}

}  // namespace

void setProfileFaultHook(ProfileFaultHook hook) { gFaultHook = hook; }

}  // namespace skelmir

extern "C" {

std::uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                                       std::uint32_t size, const char* path) {
    return skelmir::readProfileString(section, key, defaultValue, buffer, size, path);
}

int WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* path) {
    return skelmir::writeProfileString(section, key, value, path) ? 1 : 0;
}
}

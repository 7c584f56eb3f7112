/*
 * Rewrites settings text in one pass over its lines, copying them to a new list and changing only
 * what concerns the wanted key. Three flags carry the state: whether the current line lies in a
 * matching section, whether the key has been written, and whether such a section was seen at all.
 * What the pass leaves open is settled after it, and the lines are then joined again.
 */
#include "host/ini_edit.h"

#include <cctype>
#include <vector>

namespace skelmir::host {

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// The section name of a "[name]" line, or false.
bool sectionOf(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    // Whatever follows the closing bracket is ignored, so "[main] ; note" still opens the section
    // main.
    auto close = t.find(']');
    if (close == std::string::npos) return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

}  // namespace

std::string setIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value) {
    std::vector<std::string> lines;
    // A single CRLF anywhere makes every line of the result end in CRLF, and the last line gets an
    // ending even if it had none.
    std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    const std::string wanted = key + "=" + value;
    bool inSection = false, done = false, sawSection = false;
    // Index in `out` of the section's last line that isn't blank, its header at first. For "[A]",
    // "x=1", "", "[B]" it stops at 1, so a new key for A goes in at 2, ahead of the blank line.
    std::size_t lastOfSection = 0;
    std::vector<std::string> out;
    for (const auto& line : lines) {
        std::string name;
        if (sectionOf(line, name)) {
            if (inSection && !done) {
                // Add the key at the end of the section, before any blank lines.
                std::size_t at = lastOfSection + 1;
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), wanted);
                done = true;
            }
            inSection = sameName(name, section);
            if (inSection) sawSection = true;
            out.push_back(line);
            if (inSection) lastOfSection = out.size() - 1;
            continue;
        }
        if (inSection) {
            auto eq = line.find('=');
            if (eq != std::string::npos && sameName(trim(line.substr(0, eq)), key)) {
                if (!done) {
                    out.push_back(wanted);
                    done = true;
                    lastOfSection = out.size() - 1;
                }
                // Drops a repeat of the key. This also holds in a second section of the same name,
                // since `done` is not reset there.
                continue;
            }
            out.push_back(line);
            if (!trim(line).empty()) lastOfSection = out.size() - 1;
            continue;
        }
        out.push_back(line);
    }
    if (inSection && !done) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(lastOfSection + 1), wanted);
        done = true;
    }
    if (!sawSection) {
        // One blank line sets the new section apart, unless the text is empty or already ends in
        // one.
        if (!out.empty() && !trim(out.back()).empty()) out.push_back("");
        out.push_back("[" + section + "]");
        out.push_back(wanted);
    }
    std::string result;
    for (const auto& line : out) result += line + eol;
    return result;
}

}  // namespace skelmir::host

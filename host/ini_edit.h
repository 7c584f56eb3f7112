// Small edits of a settings file's text, for the temporary copy that turns
// the test view on. Section and key names match without regard to case and
// surrounding blanks, as profile files are read.
#pragma once

#include <string>

namespace skelmir::host {

// Returns `text` with `key` in `section` set to `value`: the first matching
// line replaced (later duplicates dropped), or the key added at the end of
// the section, or the section added at the end of the text.
std::string setIniValue(const std::string& text, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace skelmir::host

// Trimming the blanks off a text read from a file: what the settings, ports and
// profile files allow around their words.
#pragma once
#include <string>

namespace orv {

// The text without the spaces, tabs, carriage returns and line feeds at its ends.
inline std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace orv

// One line of the ports file: "KEY=VALUE", where the key is COMn or a dial alias.
#pragma once
#include <string>

#include "../core/trim.h"

namespace orv {

// The key and value of a line, each trimmed; false for a blank line, a comment (a line
// starting with # or ;) and a line without '='.
inline bool portsFileEntry(const std::string& line, std::string* key, std::string* value) {
    std::string text = trimBlanks(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') return false;
    size_t eq = text.find('=');
    if (eq == std::string::npos) return false;
    *key = trimBlanks(text.substr(0, eq));
    *value = trimBlanks(text.substr(eq + 1));
    return true;
}

}  // namespace orv

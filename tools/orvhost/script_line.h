// One line of an orvhost script: a name and its arguments, numbers and quoted texts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace orvhost {

struct Arg {
    bool isText = false;
    int64_t number = 0;
    std::string text;
};

struct ScriptLine {
    std::string name;
    std::vector<Arg> args;
};

// Parses a line; false with a reason when it is malformed. Blank lines and lines
// starting with # give an empty name.
bool parseLine(const std::string& line, ScriptLine* out, std::string* reason);

// Bytes in the script's own notation, for printing: ^X for control characters,
// ^^ for a caret, \" and \\ inside the quotes, and \xHH for the one control character
// that ^X cannot name (0x1E, whose ^^ is the caret).
std::string quoteText(const std::string& bytes);

}  // namespace orvhost

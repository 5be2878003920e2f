#include "script_line.h"

#include <cctype>

namespace orvhost {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ^@ .. ^_ and ^a .. ^z are the control characters 0 to 31; ^? is DEL.
bool caretChar(char c, char* out) {
    if (c == '^') {
        *out = '^';
    } else if (c == '?') {
        *out = 0x7F;
    } else if (c >= '@' && c <= '_') {
        *out = static_cast<char>(c - '@');
    } else if (c >= 'a' && c <= 'z') {
        *out = static_cast<char>(c - 'a' + 1);
    } else {
        return false;
    }
    return true;
}

bool parseText(const std::string& line, size_t* at, std::string* text, std::string* reason) {
    size_t i = *at + 1;
    for (; i < line.size() && line[i] != '"'; ++i) {
        char c = line[i];
        if (c == '^' || c == '\\') {
            if (i + 1 >= line.size()) break;
            char next = line[++i];
            char decoded;
            if (c == '\\' && (next == '"' || next == '\\')) {
                decoded = next;
            } else if (c == '\\' && next == 'x' && i + 2 < line.size() &&
                       std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
                decoded = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else if (c == '^' && caretChar(next, &decoded)) {
            } else {
                *reason = std::string("unknown escape ") + c + next + " in a text";
                return false;
            }
            text->push_back(decoded);
        } else {
            text->push_back(c);
        }
    }
    if (i >= line.size()) {
        *reason = "a text without its closing quote";
        return false;
    }
    *at = i + 1;
    return true;
}

bool parseNumber(const std::string& line, size_t* at, int64_t* value, std::string* reason) {
    size_t i = *at;
    bool negative = false;
    if (line[i] == '-' || line[i] == '+') negative = line[i++] == '-';
    size_t digits = i;
    int64_t v = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        v = v * 10 + (line[i++] - '0');
        if (v > (int64_t{1} << 40)) {
            *reason = "a number too large";
            return false;
        }
    }
    if (i == digits || (i < line.size() && !isBlank(line[i]))) {
        *reason = "an argument that is neither a number nor a quoted text";
        return false;
    }
    *value = negative ? -v : v;
    *at = i;
    return true;
}

}  // namespace

bool parseLine(const std::string& line, ScriptLine* out, std::string* reason) {
    *out = ScriptLine{};
    size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    size_t start = i;
    while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) ++i;
    out->name = line.substr(start, i - start);
    if (out->name.empty() || (i < line.size() && !isBlank(line[i]))) {
        *reason = "a line must start with a name";
        return false;
    }
    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i == line.size()) return true;
        Arg arg;
        if (line[i] == '"') {
            arg.isText = true;
            if (!parseText(line, &i, &arg.text, reason)) return false;
            if (i < line.size() && !isBlank(line[i])) {
                *reason = "arguments must be separated by blanks";
                return false;
            }
        } else if (!parseNumber(line, &i, &arg.number, reason)) {
            return false;
        }
        out->args.push_back(arg);
    }
}

std::string quoteText(const std::string& bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c == '^') {
            s += "^^";
        } else if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == 0x1E) {
            s += "\\x1E";  // ^^ is the caret itself
        } else if (c < 0x20) {
            s += '^';
            s += static_cast<char>(c + '@');
        } else if (c == 0x7F) {
            s += "^?";
        } else {
            s += static_cast<char>(c);
        }
    }
    return s + "\"";
}

}  // namespace orvhost

// Reading a log-on script: its lines, a line's keyword, its argument and its numbers.
#include <climits>
#include <cstdint>

#include "script.h"

namespace {
constexpr size_t kChunk = 81;
}

std::vector<std::string> readScriptLines(const std::string& fileText) {
    // Text mode: a carriage return before a line feed is part of the line end.
    std::string text;
    text.reserve(fileText.size());
    for (size_t i = 0; i < fileText.size(); ++i)
        if (!(fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n')) text += fileText[i];
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < kMaxScriptLines) {
        size_t end = at;
        while (end < text.size() && end - at < kChunk && text[end] != '\n') ++end;
        bool lineEnd = end < text.size() && text[end] == '\n' && end - at < kChunk;
        std::string chunk = text.substr(at, end - at);
        at = lineEnd ? end + 1 : end;
        if (chunk.find(';') != std::string::npos) continue;
        if (!chunk.empty() && chunk.back() == '\r') chunk.pop_back();  // a lone CR ends a line too
        lines.push_back(chunk);
    }
    return lines;
}

std::string scriptKeyword(const std::string& line) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    size_t end = line.find(' ', start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool scriptArgument(const std::string& line, std::string* argument) {
    // The parts between runs of quotes; empty parts (at either end) do not count.
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < line.size()) {
        size_t quote = line.find('"', at);
        size_t end = quote == std::string::npos ? line.size() : quote;
        if (end > at) parts.push_back(line.substr(at, end - at));
        if (quote == std::string::npos) break;
        at = line.find_first_not_of('"', quote);
        if (at == std::string::npos) break;
    }
    if (parts.size() < 2 || (parts.size() - 1) % 2 == 0) return false;
    *argument = parts.back();
    return true;
}

int32_t scriptNumber(const std::string& text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

// The log-on script reader on any file: every line it keeps is short, holds no line
// end and no comment, and a line's keyword and argument are parts of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string file(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = readScriptLines(file);
    if (lines.size() > kMaxScriptLines || lines.size() > size + 1) std::abort();
    for (const std::string& line : lines) {
        if (line.size() > 81 || line.find('\n') != std::string::npos || line.find(';') != std::string::npos)
            std::abort();
        std::string keyword = scriptKeyword(line);
        if (keyword.find(' ') != std::string::npos || line.find(keyword) == std::string::npos) std::abort();
        std::string argument;
        if (scriptArgument(line, &argument)) {
            if (argument.empty() || argument.find('"') != std::string::npos || line.find(argument) == std::string::npos)
                std::abort();
            scriptNumber(argument);
        }
    }
    return 0;
}

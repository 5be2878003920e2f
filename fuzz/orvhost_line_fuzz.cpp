// Random lines through orvhost's script parser: it either refuses a line with a reason
// or gives a name and arguments; every text argument, printed in the script's notation
// and parsed again, comes back byte for byte.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    orvhost::ScriptLine parsed;
    std::string reason;
    if (!orvhost::parseLine(line, &parsed, &reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    for (const orvhost::Arg& a : parsed.args) {
        if (!a.isText) continue;
        orvhost::ScriptLine again;
        if (!orvhost::parseLine("X " + orvhost::quoteText(a.text), &again, &reason) || again.args.size() != 1 ||
            again.args[0].text != a.text) {
            std::fprintf(stderr, "a text does not survive printing and parsing\n");
            std::abort();
        }
    }
    return 0;
}

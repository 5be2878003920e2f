// Binding the comm control library by ordinal, and the call trace.
#include "library.h"

#include <cstdio>
#include <cstdlib>

#include "orvplat/win.h"

namespace orvlib {

void* slots[kOrvobj10ExportCount + 1] = {};

namespace {
FILE* traceFile() {
    static FILE* f = [] {
        const char* path = std::getenv("ORVANEC_TRACE");
        return path && *path ? std::fopen(path, "we") : nullptr;
    }();
    return f;
}
}  // namespace

bool traceQuiet = false;
int callDepth = 0;
void (*afterOutermostCall)() = nullptr;

bool tracing() { return !traceQuiet && traceFile() != nullptr; }

void trace(const std::string& line) {
    if (FILE* f = traceFile()) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fflush(f);
    }
}

bool bindLibrary(const char* dir) {
    std::string path = std::string(dir) + "/liborvobj10.so";
    HMODULE module = LoadLibrary(path.c_str());
    if (!module) {
        std::fprintf(stderr, "orvanec: cannot load %s\n", path.c_str());
        return false;
    }
    for (const OrvExportName& e : kOrvobj10Exports) slots[e.ordinal] = GetProcAddress(module, e.ordinal);
    bool ok = true;
    auto bind = [&](const char* name) {
        uint16_t ordinal = ordinalOf(name);
        slots[ordinal] = GetProcAddress(module, ordinal);
        if (!slots[ordinal]) {
            std::fprintf(stderr, "orvanec: %s has no export %u (%s)\n", path.c_str(), ordinal, name);
            ok = false;
        }
    };
#define ORVANEC_BIND(NAME) bind(#NAME);
    ORVANEC_EXPORTS(ORVANEC_BIND)
    ORVANEC_SCRIPT_EXPORTS(ORVANEC_BIND)
#undef ORVANEC_BIND
    return ok;
}

}  // namespace orvlib

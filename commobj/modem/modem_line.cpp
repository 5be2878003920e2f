// A modem definition: a line of six tab-separated strings kept as six NUL-terminated
// ones followed by an empty string, and the line format read back from it.
#include <cstring>

#include "../control/library_internal.h"
#include "modem.h"

namespace orvobj {

const char* const kBuiltInModemLine = "Hayes Compatible\tATX4E1V1S7=60&C1^M\tATDT\tATDP\tATS0=2^M\t~~+++~~ATH0^M\n";

void storeModemDefinition(char* options, const char* line) {
    // Two NULs are kept free at the end, so the definition always closes with an
    // empty string however long the line is.
    size_t i = 0;
    for (; line && line[i] && i < kModemOptionsSize - 2; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        options[i] = (c >= 0x20 && c <= 0x7F) ? static_cast<char>(c) : 0;
    }
    options[i] = 0;
    options[i + 1] = 0;
}

void storeModemLine(CommObject* o, const char* line) { storeModemDefinition(o->modem.modemOptions, line); }

const char* modemField(const char* options, int16_t k) {
    size_t at = 0;
    for (int16_t skipped = 0; skipped < k; ++skipped) {
        if (options[at] == 0) return "";
        at += strnlen(options + at, kModemOptionsSize - at) + 1;
        if (at >= kModemOptionsSize) return "";
    }
    return options + at;
}

int16_t formatModemDefinition(const char* options, char* out) {
    // Each field and the tab for its NUL; the empty string that ends the definition
    // is not written.
    size_t at = 0, written = 0;
    while (at < kModemOptionsSize && options[at] != 0) {
        size_t n = strnlen(options + at, kModemOptionsSize - at);
        std::memcpy(out + written, options + at, n);
        written += n;
        out[written++] = '\t';
        at += n + 1;
    }
    return static_cast<int16_t>(written);
}

size_t modemNameLength(const char* line) {
    const char* tab = std::strchr(line, '\t');
    if (tab) return static_cast<size_t>(tab - line);
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    return n;
}

size_t takeModemLine(const char* data, size_t size, char* line) {
    size_t n = 0;
    while (n < size && n < kModemLineMax) {
        line[n] = data[n];
        if (data[n++] == '\n') break;
    }
    line[n] = 0;
    return n;
}

}  // namespace orvobj

// Random modem list files cut into lines as the library reads them, each line stored
// as a definition and read back. Lines hold at most 199 characters with only a line
// feed at their end; a definition holds only printable bytes and NULs and always ends
// with an empty string inside its 202 bytes; its line format fits 202 bytes without a
// NUL, and storing that text again gives the same definition. The buffers are exactly
// as large as documented, so the sanitizers catch any access beyond them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modem/modem.h"

using orvobj::formatModemDefinition, orvobj::kModemFieldCount, orvobj::kModemLineMax;
using orvobj::kModemOptionsSize, orvobj::modemField, orvobj::modemNameLength;
using orvobj::storeModemDefinition, orvobj::takeModemLine;

namespace {

void fail(const char* what, const std::string& line) {
    std::fprintf(stderr, "invariant broken: %s (%zu bytes)\n", what, line.size());
    std::abort();
}

void checkDefinition(const char* options, const std::string& line) {
    bool ended = false;
    for (size_t i = 0; i + 1 < kModemOptionsSize && !ended; ++i) {
        unsigned char c = static_cast<unsigned char>(options[i]);
        if (c != 0 && (c < 0x20 || c > 0x7F)) fail("a control or high byte kept", line);
        ended = c == 0 && options[i + 1] == 0;
    }
    if (!ended) fail("no empty string ends the definition", line);
    for (int16_t k = 0; k < kModemFieldCount; ++k) {
        const char* field = modemField(options, k);
        bool inside = field >= options && field < options + kModemOptionsSize;
        if (*field && !inside) fail("a field outside the definition", line);
        if (inside && !std::memchr(field, 0, static_cast<size_t>(options + kModemOptionsSize - field)))
            fail("a field without its NUL", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    char* line = static_cast<char*>(std::malloc(kModemLineMax + 1));
    char* options = static_cast<char*>(std::malloc(kModemOptionsSize));
    char* again = static_cast<char*>(std::malloc(kModemOptionsSize));
    char* formatted = static_cast<char*>(std::malloc(kModemOptionsSize));
    size_t at = 0;
    while (size_t n = takeModemLine(text + at, size - at, line)) {
        at += n;
        std::string taken(line, n);
        if (n > kModemLineMax) fail("a line longer than 199 characters", taken);
        if (std::memchr(line, '\n', n) && taken.find('\n') != n - 1) fail("a line feed inside a line", taken);
        if (taken.find('\n') == std::string::npos && n < kModemLineMax && at < size)
            fail("a short line without its end", taken);
        std::memset(options, 0x55, kModemOptionsSize);
        storeModemDefinition(options, line);
        checkDefinition(options, taken);
        int16_t written = formatModemDefinition(options, formatted);
        if (written < 0 || written >= kModemOptionsSize) fail("the line format does not fit", taken);
        if (std::memchr(formatted, 0, static_cast<size_t>(written))) fail("a NUL in the line format", taken);
        std::string readBack(formatted, static_cast<size_t>(written));
        storeModemDefinition(again, readBack.c_str());
        for (int16_t k = 0; k < kModemFieldCount; ++k)
            if (std::strcmp(modemField(options, k), modemField(again, k)) != 0)
                fail("the line format reads back otherwise", taken);
        size_t name = modemNameLength(line);
        if (name > std::strlen(line) || std::memchr(line, '\t', name)) fail("the name runs past its tab", taken);
    }
    if (at != size) fail("the lines do not cover the file", std::string(text, size));
    std::free(line);
    std::free(options);
    std::free(again);
    std::free(formatted);
    return 0;
}

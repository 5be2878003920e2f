// Storing a modem definition line: six tab-separated strings become six
// NUL-terminated ones, followed by an empty string.
#include <cstring>

#include "../core/library_internal.h"

const char* const kBuiltInModemLine = "Hayes Compatible\tATX4E1V1S7=60&C1^M\tATDT\tATDP\tATS0=2^M\t~~+++~~ATH0^M\n";

void storeModemLine(CommObject* o, const char* line) {
    // Bytes 0x20..0x7F are kept, every other byte ends a field; two NULs are kept free
    // at the end so the definition always closes with an empty string.
    size_t i = 0;
    for (; line[i] && i < sizeof o->modemOptions - 2; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        o->modemOptions[i] = (c >= 0x20 && c <= 0x7F) ? static_cast<char>(c) : 0;
    }
    o->modemOptions[i] = 0;
    o->modemOptions[i + 1] = 0;
}

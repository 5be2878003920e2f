// Local printing and the receive translation table.
#include <cstring>

#include "../terminal/terminal.h"
#include "library_internal.h"
#include "orvplat/win.h"

void printToTerminal(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || count <= 0 || !bytes) return;
    if (o->captureMode == captureBinary) captureWrite(o, bytes, static_cast<uint16_t>(count));
    emulationOutput(control, bytes, count);
    if ((o = findCommObject(control))) PlaceCaret(o);
}

ORVAPI void TERMINALPRINTSTRING(HWND control, const char* text) {
    if (!text) return;
    size_t n = std::strlen(text);
    // A text longer than one 16-bit count is printed in pieces.
    while (n > 0 && IsWindow(control)) {
        int16_t piece = static_cast<int16_t>(n > 32767 ? 32767 : n);
        printToTerminal(control, reinterpret_cast<const uint8_t*>(text), piece);
        text += piece;
        n -= static_cast<size_t>(piece);
    }
}

ORVAPI void SETTRANSLATIONTABLE(HWND control, const uint8_t* table) {
    CommObject* o = findCommObject(control);
    if (!o || !table) return;
    std::memcpy(o->translationTable, table, sizeof o->translationTable);
}

ORVAPI const uint8_t* GETTRANSLATIONTABLE(HWND control, uint8_t* buffer) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    if (buffer) std::memcpy(buffer, o->translationTable, sizeof o->translationTable);
    return o->translationTable;
}

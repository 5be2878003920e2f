// Reading the grid as text, and the exports over the grid's size, cursor and contents.
#include <algorithm>
#include <cstring>

#include "../core/library_internal.h"
#include "orvplat/win.h"
#include "terminal.h"

namespace {

// Appends rows first..last as lines ended by CR LF. With a buffer, a row that would
// not leave room for the terminator ends the text. Without one, a length beyond 16
// bits is reported as 65535, the most any reader can return, rather than wrapping.
uint16_t rowsText(CommObject* o, int16_t first, int16_t last, char* buffer, uint16_t size) {
    uint32_t length = 0;
    for (int16_t r = first; r <= last; ++r) {
        const uint8_t* chars = rowChars(o, r);
        uint16_t n = static_cast<uint16_t>(trimmedLength(chars, o->columns));
        if (buffer) {
            if (static_cast<uint32_t>(n) + 2 + length >= size) break;
            std::memcpy(buffer + length, chars, n);
            buffer[length + n] = '\r';
            buffer[length + n + 1] = '\n';
        }
        length += n + 2u;
    }
    if (buffer && size > 0) buffer[std::min<uint32_t>(length, size - 1u)] = 0;
    return static_cast<uint16_t>(std::min<uint32_t>(length, 65535));
}

}  // namespace

// A 32-bit caller size as the readers take it: 65536 or more counts as 65535, a
// negative size as its low 16 bits.
uint16_t narrowSize(int32_t size) {
    if (size >= 65536) return 65535;
    return static_cast<uint16_t>(size & 0xFFFF);
}

uint16_t ScreenText(CommObject* o, char* buffer, uint16_t size) {
    return rowsText(o, 0, static_cast<int16_t>(o->rows - 1), buffer, size);
}

uint16_t ScrollBackText(CommObject* o, char* buffer, uint16_t size) {
    int16_t first = static_cast<int16_t>(-o->scrollRows);
    while (first < 0 && trimmedLength(rowChars(o, first), o->columns) == 0) ++first;
    if (first == 0) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return rowsText(o, first, -1, buffer, size);
}

ORVAPI int32_t GETCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o && o->screenChars ? ScreenText(o, nullptr, 0) : 0;
}

ORVAPI int32_t GETCONTENTS(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screenChars || !buffer) return 0;
    return ScreenText(o, buffer, narrowSize(size));
}

ORVAPI int32_t GETSCROLLCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o && o->scrollChars ? ScrollBackText(o, nullptr, 0) : 0;
}

ORVAPI int32_t GETSCROLLCONTENTS(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->scrollChars || !buffer) return 0;
    return ScrollBackText(o, buffer, narrowSize(size));
}

ORVAPI int16_t SETCONTENTS(HWND control, const char* text, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // The form feed goes to the TTY routine whatever the emulation: it pushes the
    // screen into the scroll-back, blanks it and homes the cursor.
    static const uint8_t formFeed = 0x0C;
    TtyOutput(control, &formFeed, 1);
    if (text && count > 0 && IsWindow(control)) printToTerminal(control, reinterpret_cast<const uint8_t*>(text), count);
    return 0;
}

ORVAPI int16_t SETCOLUMNS(HWND control, int16_t columns) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, columns, o->rows) : 0;
}

ORVAPI int16_t SETROWS(HWND control, int16_t rows) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, o->columns, rows) : 0;
}

ORVAPI int32_t SETSCROLLROWS(HWND control, int16_t lines) {
    CommObject* o = findCommObject(control);
    return o ? SetScrollBackRows(o, lines) : 0;
}

ORVAPI int16_t SETCURSORCOLUMN(HWND control, int16_t column) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->cursorColumn = std::clamp<int16_t>(column, 0, static_cast<int16_t>(o->columns - 1));
    PlaceCaret(o);
    return o->cursorColumn;
}

ORVAPI int16_t SETCURSORROW(HWND control, int16_t row) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->cursorRow = std::clamp<int16_t>(row, 0, static_cast<int16_t>(o->rows - 1));
    PlaceCaret(o);
    return o->cursorRow;
}

// The exports over the grid: its size and scroll-back, the cursor, and the screen's
// contents as text and from text.
#include <algorithm>

#include "../core/library_internal.h"
#include "../core/property_access.h"
#include "../terminal/terminal.h"
#include "orvplat/win.h"

// Size changes go to ResizeScreen and SetScrollBackRows, whose results return to the client, while
// the cursor setters clamp to the current grid and move the caret. Reading text takes two calls: a
// length export runs the text routine without a buffer, then the copying export runs it with one.
// SETCONTENTS goes the other way and feeds text through the terminal after clearing the screen.
ORVAPI int16_t GETCOLUMNS(HWND c) { return getField(c, &CommObject::columns); }
ORVAPI int16_t SETCOLUMNS(HWND control, int16_t columns) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, columns, o->rows) : 0;
}

ORVAPI int16_t GETROWS(HWND c) { return getField(c, &CommObject::rows); }
ORVAPI int16_t SETROWS(HWND control, int16_t rows) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, o->columns, rows) : 0;
}

ORVAPI int16_t GETSCROLLROWS(HWND c) { return getField(c, &CommObject::scrollRows); }
ORVAPI int32_t SETSCROLLROWS(HWND control, int16_t lines) {
    CommObject* o = findCommObject(control);
    return o ? SetScrollBackRows(o, lines) : 0;
}

ORVAPI int16_t GETCURSORCOLUMN(HWND c) { return getField(c, &CommObject::cursorColumn); }
ORVAPI int16_t SETCURSORCOLUMN(HWND control, int16_t column) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // Out-of-range columns are pulled to the nearest edge: with 80 columns, 100 becomes 79 and -3
    // becomes 0. The result is the column actually used.
    o->cursorColumn = std::clamp<int16_t>(column, 0, static_cast<int16_t>(o->columns - 1));
    PlaceCaret(o);
    return o->cursorColumn;
}

ORVAPI int16_t GETCURSORROW(HWND c) { return getField(c, &CommObject::cursorRow); }
ORVAPI int16_t SETCURSORROW(HWND control, int16_t row) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // Negative rows stop at 0, so the cursor cannot be placed in the scroll-back.
    o->cursorRow = std::clamp<int16_t>(row, 0, static_cast<int16_t>(o->rows - 1));
    PlaceCaret(o);
    return o->cursorRow;
}

ORVAPI int32_t GETCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o && o->screenChars ? ScreenText(o, nullptr, 0) : 0;
}

ORVAPI int32_t GETCONTENTS(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    // A null buffer is how the length export asks for a count, so it is refused here.
    if (!o || !o->screenChars || !buffer) return 0;
    return ScreenText(o, buffer, narrowSize(size));
}

ORVAPI int32_t GETSCROLLCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    // Without scroll-back storage the length is 0.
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
    // The window is checked again because the control may be gone after the TTY call. A null text
    // or a count of 0 or less leaves the screen blank.
    if (text && count > 0 && IsWindow(control)) printToTerminal(control, reinterpret_cast<const uint8_t*>(text), count);
    return 0;
}

// The exports over the grid: its size and scroll-back, the cursor, and the screen's
// contents as text and from text.
#include <algorithm>

#include "../control/library_internal.h"
#include "../record/property_access.h"
#include "../terminal/emulation.h"
#include "../terminal/render.h"
#include "../terminal/screen.h"
#include "orvplat/win.h"

using orvobj::CommObject, orvobj::PlaceCaret, orvobj::ResizeScreen, orvobj::ScreenState;
using orvobj::findCommObject, orvobj::getField, orvobj::narrowSize, orvobj::printToTerminal;
using orvobj::ScreenText, orvobj::ScrollBackText, orvobj::SetScrollBackRows, orvobj::TtyOutput;

ORVAPI int16_t GETCOLUMNS(HWND c) { return getField(c, &CommObject::screen, &ScreenState::columns); }
ORVAPI int16_t SETCOLUMNS(HWND control, int16_t columns) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, columns, o->screen.rows) : 0;
}

ORVAPI int16_t GETROWS(HWND c) { return getField(c, &CommObject::screen, &ScreenState::rows); }
ORVAPI int16_t SETROWS(HWND control, int16_t rows) {
    CommObject* o = findCommObject(control);
    return o ? ResizeScreen(o, o->screen.columns, rows) : 0;
}

ORVAPI int16_t GETSCROLLROWS(HWND c) { return getField(c, &CommObject::screen, &ScreenState::scrollRows); }
ORVAPI int32_t SETSCROLLROWS(HWND control, int16_t lines) {
    CommObject* o = findCommObject(control);
    return o ? SetScrollBackRows(o, lines) : 0;
}

ORVAPI int16_t GETCURSORCOLUMN(HWND c) { return getField(c, &CommObject::screen, &ScreenState::cursorColumn); }
ORVAPI int16_t SETCURSORCOLUMN(HWND control, int16_t column) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->screen.cursorColumn = std::clamp<int16_t>(column, 0, static_cast<int16_t>(o->screen.columns - 1));
    PlaceCaret(o);
    return o->screen.cursorColumn;
}

ORVAPI int16_t GETCURSORROW(HWND c) { return getField(c, &CommObject::screen, &ScreenState::cursorRow); }
ORVAPI int16_t SETCURSORROW(HWND control, int16_t row) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->screen.cursorRow = std::clamp<int16_t>(row, 0, static_cast<int16_t>(o->screen.rows - 1));
    PlaceCaret(o);
    return o->screen.cursorRow;
}

ORVAPI int32_t GETCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o && o->screen.screenChars ? ScreenText(o, nullptr, 0) : 0;
}

ORVAPI int32_t GETCONTENTS(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || !buffer) return 0;
    return ScreenText(o, buffer, narrowSize(size));
}

ORVAPI int32_t GETSCROLLCONTENTSLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    return o && o->screen.scrollChars ? ScrollBackText(o, nullptr, 0) : 0;
}

ORVAPI int32_t GETSCROLLCONTENTS(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.scrollChars || !buffer) return 0;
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

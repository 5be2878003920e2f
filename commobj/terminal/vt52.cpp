// The VT52 emulation: two-byte ESC commands and the four-byte direct cursor address.
#include <algorithm>

#include "emulation.h"
#include "orvplat/win.h"
#include "sequence.h"

namespace orvobj {

namespace {

constexpr int16_t kCursorAddressLength = 4;  // ESC Y row column

int16_t clampTo(int32_t v, int16_t limit) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, limit - 1)); }

int32_t cursorCell(const CommObject* o) {
    return int32_t{o->screen.cursorRow} * o->screen.columns + o->screen.cursorColumn;
}

void execute(CommObject* o) {
    switch (o->terminal.escapeBuffer[1]) {
    case 'A':  // cursor up
    case 'I':  // reverse line feed, which does not scroll at the top here
        leaveCursorRow(o);
        o->screen.cursorRow = clampTo(o->screen.cursorRow - 1, o->screen.rows);
        break;
    case 'B':  // cursor down
        leaveCursorRow(o);
        o->screen.cursorRow = clampTo(o->screen.cursorRow + 1, o->screen.rows);
        break;
    case 'C':  // cursor right
        o->screen.cursorColumn = clampTo(o->screen.cursorColumn + 1, o->screen.columns);
        break;
    case 'D':  // cursor left
        o->screen.cursorColumn = clampTo(o->screen.cursorColumn - 1, o->screen.columns);
        break;
    case 'H':  // cursor home
        leaveCursorRow(o);
        o->screen.cursorRow = o->screen.cursorColumn = 0;
        break;
    case 'J':  // erase to end of screen; unlike the ANSI erase nothing goes to the scroll-back
        blankCells(o, cursorCell(o), int32_t{o->screen.rows} * o->screen.columns - cursorCell(o));
        InvalidateRect(o->window, nullptr, FALSE);
        UpdateWindow(o->window);
        o->screen.cursorRowUndrawn = 0;
        break;
    case 'K':  // erase to end of line
        o->screen.cursorRowUndrawn = 1;
        blankCells(o, cursorCell(o), o->screen.columns - o->screen.cursorColumn);
        break;
    case 'Y': {  // direct cursor address; the bytes are signed, so 0x80 and up give 0
        leaveCursorRow(o);
        auto row = static_cast<int8_t>(o->terminal.escapeBuffer[2]);
        auto column = static_cast<int8_t>(o->terminal.escapeBuffer[3]);
        o->screen.cursorRow = clampTo(row - 32, o->screen.rows);
        o->screen.cursorColumn = clampTo(column - 32, o->screen.columns);
        break;
    }
    default:  // unknown commands are consumed
        break;
    }
}

}  // namespace

void Vt52Output(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || !bytes) return;
    while (count > 0) {
        if (o->terminal.escapeLength == 0) {
            if (!showTextUpToEscape(control, o, bytes, count)) break;
            if (count == 0) break;
        }
        if (o->terminal.escapeLength == 1) {
            o->terminal.escapeBuffer[1] = *bytes++;
            --count;
            o->terminal.escapeLength = 2;
        }
        if (o->terminal.escapeBuffer[1] == 'Y') {
            // The address may arrive split across blocks.
            while (o->terminal.escapeLength < kCursorAddressLength && count > 0) {
                o->terminal.escapeBuffer[o->terminal.escapeLength++] = *bytes++;
                --count;
            }
            if (o->terminal.escapeLength < kCursorAddressLength) break;
        }
        execute(o);
        o->terminal.escapeLength = 0;
    }
    finishEmulationCall(control, o);
}

}  // namespace orvobj

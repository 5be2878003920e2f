// The ANSI emulation of bulletin-board systems: cursor motion, erases, colours,
// cursor save and restore, and the status reports, all from ESC-introduced sequences
// that end at one of sixteen final bytes.
#include <algorithm>
#include <cstdio>

#include "emulation.h"
#include "orvplat/win.h"
#include "screen.h"
#include "sequence.h"

namespace orvobj {

namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to the
// colour-table indices, whose bits are blue 1, green 2, red 4.
constexpr uint8_t kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The run of decimal digits at index `at`, kept to 16 bits as the line sends it.
int16_t numberAt(const CommObject* o, int16_t at) {
    uint16_t value = 0;
    for (int16_t i = at;
         i < o->terminal.escapeLength && o->terminal.escapeBuffer[i] >= '0' && o->terminal.escapeBuffer[i] <= '9'; ++i)
        value = static_cast<uint16_t>(value * 10 + (o->terminal.escapeBuffer[i] - '0'));
    return static_cast<int16_t>(value);
}

// Index just after the first ';' at or after `from`, or -1.
int16_t afterSemicolon(const CommObject* o, int16_t from) {
    for (int16_t i = from; i < o->terminal.escapeLength; ++i)
        if (o->terminal.escapeBuffer[i] == ';') return static_cast<int16_t>(i + 1);
    return -1;
}

uint8_t selector(const CommObject* o) { return o->terminal.escapeBuffer[o->terminal.escapeLength - 2]; }

int16_t clampTo(int32_t v, int16_t limit) { return static_cast<int16_t>(std::clamp<int32_t>(v, 0, limit - 1)); }

// A count of 0 (or no digits) moves nothing. Counts read as negative 16-bit values
// are clamped on both sides so that the cursor never leaves the screen.
int16_t moveCount(const CommObject* o) { return o->terminal.escapeLength > 3 ? numberAt(o, 2) : int16_t{1}; }

// CUP / HVP -- cursor position; positions off the screen are ignored
void cursorPosition(CommObject* o) {
    int32_t r = numberAt(o, 2) - 1;
    int16_t afterSemi = afterSemicolon(o, 1);
    int32_t c = afterSemi < 0 ? 0 : numberAt(o, afterSemi) - 1;
    if (r == -1) r = 0;
    if (c == -1) c = 0;
    if (r < 0 || r >= o->screen.rows || c < 0 || c >= o->screen.columns) return;
    if (r != o->screen.cursorRow) leaveCursorRow(o);
    o->screen.cursorRow = static_cast<int16_t>(r);
    o->screen.cursorColumn = static_cast<int16_t>(c);
}

int32_t cursorCell(const CommObject* o) {
    return int32_t{o->screen.cursorRow} * o->screen.columns + o->screen.cursorColumn;
}

// ED -- erase in display
void eraseDisplay(CommObject* o) {
    int32_t cells = int32_t{o->screen.rows} * o->screen.columns;
    switch (selector(o)) {
    case '1': blankCells(o, 0, cursorCell(o)); break;
    case '2':
        PushScrollBack(o, o->screen.rows);
        blankCells(o, 0, cells);
        o->screen.cursorRow = o->screen.cursorColumn = 0;
        break;
    default: blankCells(o, cursorCell(o), cells - cursorCell(o)); break;
    }
    InvalidateRect(o->window, nullptr, FALSE);
    UpdateWindow(o->window);
    o->screen.cursorRowUndrawn = 0;
}

// EL -- erase in line; the row is drawn when the cursor leaves it or at the end of
// the call
void eraseLine(CommObject* o) {
    o->screen.cursorRowUndrawn = 1;
    int32_t rowStart = int32_t{o->screen.cursorRow} * o->screen.columns;
    switch (selector(o)) {
    case '1': blankCells(o, rowStart, o->screen.cursorColumn); break;
    case '2':
        blankCells(o, rowStart, o->screen.columns);
        o->screen.cursorColumn = 0;
        break;
    default: blankCells(o, cursorCell(o), o->screen.columns - o->screen.cursorColumn); break;
    }
}

void applyRendition(CommObject* o, int16_t p) {
    int16_t& color = o->screen.color;
    if (p == 0) {
        color = 7;
    } else if (p == 1 || p == 4) {
        color = static_cast<int16_t>(color | 0x08);
    } else if (p == 7) {
        // Reverse video swaps the nibbles, so a bright foreground becomes a bright
        // background: the only way sequences reach bit 7.
        color = static_cast<int16_t>((color >> 4) | ((color & 0x0F) << 4));
    } else if (p == 8) {
        // Concealed: the foreground keeps only the bits it shares with the background.
        color = static_cast<int16_t>(color & ((color >> 4) + 0xF0));
    } else if (p >= 30 && p <= 37) {
        color = static_cast<int16_t>((color & 0xF8) | kAnsiColor[p - 30]);
    } else if (p >= 40 && p <= 47) {
        color = static_cast<int16_t>((color & 0x8F) | (kAnsiColor[p - 40] << 4));
    }
}

// SGR -- select graphic rendition, parameters applied in order
void selectRendition(CommObject* o) {
    int16_t at = 2;
    while (at >= 0) {
        applyRendition(o, numberAt(o, at));
        at = afterSemicolon(o, at);
    }
}

// DSR -- device status report. The reply holds only fixed text and the cursor
// position computed here; no byte of the request goes back on the line.
void deviceStatus(CommObject* o) {
    if (!o->port.portOpen) return;
    char reply[16];
    int n;
    switch (selector(o)) {
    case '5': n = std::snprintf(reply, sizeof reply, "\033[0n"); break;
    case '6':
        n = std::snprintf(reply, sizeof reply, "\033[%d;%dR", o->screen.cursorRow + 1, o->screen.cursorColumn + 1);
        break;
    default: n = std::snprintf(reply, sizeof reply, "\033[1;2;c"); break;
    }
    answerLine(o, reply, static_cast<int16_t>(n));
}

}  // namespace

void AnsiExecute(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || o->terminal.escapeLength < 2) return;
    switch (o->terminal.escapeBuffer[o->terminal.escapeLength - 1]) {
    case 'A':  // CUU -- cursor up
        leaveCursorRow(o);
        o->screen.cursorRow = clampTo(o->screen.cursorRow - moveCount(o), o->screen.rows);
        break;
    case 'B':  // CUD -- cursor down
        leaveCursorRow(o);
        o->screen.cursorRow = clampTo(o->screen.cursorRow + moveCount(o), o->screen.rows);
        break;
    case 'C':  // CUF -- cursor forward
        o->screen.cursorColumn = clampTo(o->screen.cursorColumn + moveCount(o), o->screen.columns);
        break;
    case 'D':  // CUB -- cursor back
        o->screen.cursorColumn = clampTo(o->screen.cursorColumn - moveCount(o), o->screen.columns);
        break;
    case 'H':
    case 'f': cursorPosition(o); break;
    case 'J': eraseDisplay(o); break;
    case 'K': eraseLine(o); break;
    case 'm': selectRendition(o); break;
    case 'n': deviceStatus(o); break;
    case 's':  // save cursor
        o->screen.savedCursorColumn = o->screen.cursorColumn;
        o->screen.savedCursorRow = o->screen.cursorRow;
        break;
    case 'u':  // restore cursor, into the screen as it is now
        leaveCursorRow(o);
        o->screen.cursorColumn = clampTo(o->screen.savedCursorColumn, o->screen.columns);
        o->screen.cursorRow = clampTo(o->screen.savedCursorRow, o->screen.rows);
        break;
    default:  // q, r, l, h and NUL only end a sequence
        break;
    }
}

void AnsiOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || !bytes) return;
    while (count > 0) {
        if (o->terminal.escapeLength == 0 && !showTextUpToEscape(control, o, bytes, count)) break;
        if (count == 0) break;
        // The byte after ESC is not looked at: ESC A moves up like ESC[A.
        SequenceProgress step = continueBracketedSequence(control, o, bytes, count);
        if (!step.goOn) break;
        bytes += step.consumed;
        count = static_cast<int16_t>(count - step.consumed);
    }
    finishEmulationCall(control, o);
}

}  // namespace orvobj

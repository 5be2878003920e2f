// Emulation 5, "Xterm": libvterm's parser and state layer read the stream, and their
// callbacks work on the control's own grid, so scroll-back, selection, capture, the
// ZMODEM detector and drawing are the same as in the other emulations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

constexpr int16_t emXterm = kXtermEmulation;

void XtermOutput(HWND control, const uint8_t* bytes, int16_t count);
// Frees the emulation's state of a control (none made: nothing happens).
void releaseXterm(CommObject* o);

// The screen size the window has room for in emulation 5: whole cells of the font
// inside the window less its bars. False when no cell fits.
bool xtermWindowCells(CommObject* o, int16_t* columns, int16_t* rows);
// The grid follows the window in emulation 5. When rows go, the lines above the cursor
// go into the scroll-back first, so the cursor's line stays on the screen. Returns
// true when the size changed.
bool xtermFollowWindow(CommObject* o);

// Keys as xterm sends them, by the emulation's modes (application cursor keys, ...).
// shift, ctrl, alt: the modifiers held. Writes at most `size` bytes; returns how many,
// 0 for a key that sends nothing.
struct XtermModifiers {
    bool shift, ctrl, alt;
};
size_t xtermKeyBytes(CommObject* o, WPARAM virtualKey, XtermModifiers mods, char* out, size_t size);
// A typed character, sent as UTF-8: Alt puts an ESC in front; the Backspace key
// (backspaceKey, typed as BS) is DEL, with Ctrl BS.
size_t xtermCharBytes(uint8_t c, bool backspaceKey, XtermModifiers mods, char* out, size_t size);
// What goes around pasted text while the program asked for bracketed paste.
size_t xtermPasteBracket(CommObject* o, bool start, char* out, size_t size);

// What must hold between two calls of the emulation: libvterm's state has the grid's
// size and cursor, nothing waits to be drawn, the main screen is kept while the
// alternate one is shown. Null when it holds, else what broke (for tests and fuzzing).
const char* xtermBrokenInvariant(CommObject* o);

// The glyph a cell shows for a code point: its code page 437 byte, or the replacement
// mark for one the code page lacks.
uint8_t cp437ForCodePoint(uint32_t c);
constexpr uint8_t kReplacementMark = 0xFE;  // a small square
// The code point of a code page 437 byte as typed (the keyboard gives those bytes);
// control bytes stand for themselves.
uint32_t codePointForCp437(uint8_t b);
// The nearest of the sixteen colours (index into the colour table) to an RGB colour,
// and to one of the 256 indexed colours.
uint8_t nearestColorIndex(uint8_t red, uint8_t green, uint8_t blue);
uint8_t indexedColorIndex(uint8_t index);

}  // namespace orvobj

// What the escape-sequence emulations share (sequence.cpp): the text between
// sequences, bracketed sequences, erasing, and the answers to terminal queries.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

// The character routine without its drawing of the cursor row at the end: the
// emulations hand it the text between sequences and draw once per call of their own.
void ttyText(HWND control, const uint8_t* bytes, int16_t count);
// The ANSI emulation's action on a complete sequence (ansi.cpp).
void AnsiExecute(HWND control);
// Shows the text before the next ESC and opens a sequence at that ESC, advancing
// bytes and count past both. Returns false when the caller must return at once:
// there was no ESC (all the text went to the screen) or the control went away.
bool showTextUpToEscape(HWND control, CommObject* o, const uint8_t*& bytes, int16_t& count);
// Draws the cursor row before a sequence moves the cursor off it, if it changed since
// it was last drawn.
void leaveCursorRow(CommObject* o);
// The end of an emulation's call: the cursor row is drawn, as the character routine
// does at the end of its calls. Nothing happens when the control went away.
void finishEmulationCall(HWND control, CommObject* o);
// Index of the first byte that ends a bracketed sequence, or -1.
int16_t findFinalByte(const uint8_t* bytes, int16_t count);
// What became of the bytes offered to a bracketed sequence in progress.
struct SequenceProgress {
    int16_t consumed;
    bool goOn;  // false: the caller returns at once (bytes held or dropped, or control gone)
};
SequenceProgress continueBracketedSequence(HWND control, CommObject* o, const uint8_t* bytes, int16_t count);
// Blanks count cells of the screen from cell index first (row-major) in `color`.
void blankCells(CommObject* o, int32_t first, int32_t count);

// Answers to terminal queries.
// Through library().answerLine, which the data path installs: nothing happens while
// the port is closed, and a failed write is reported as an event, so callers check
// the control survived.
void answerLine(CommObject* o, const char* text, int16_t count);

}  // namespace orvobj

// The terminal screen of a comm control: the grid and its scroll-back, the character
// routine, drawing and the view. Internal to the library.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

// --- Grid (screen.cpp) ---
int16_t ResizeScreen(CommObject* o, int16_t newColumns, int16_t newRows);
int32_t SetScrollBackRows(CommObject* o, int16_t n);
void PushScrollBack(CommObject* o, int16_t n);
void ScrollScreenUp(CommObject* o);
void releaseScreen(CommObject* o);

// Row r of the grid: 0..rows-1 the screen, -scrollRows..-1 the scroll-back.
uint8_t* rowChars(CommObject* o, int16_t r);
uint8_t* rowAttrs(CommObject* o, int16_t r);
// Length of a row without its trailing 0x20 characters.
int16_t trimmedLength(const uint8_t* chars, int16_t columns);

// --- Texts of the grid (screen_text.cpp) ---
// A 32-bit caller size of a reader, as the readers take it.
uint16_t ScreenText(CommObject* o, char* buffer, uint16_t size);
uint16_t ScrollBackText(CommObject* o, char* buffer, uint16_t size);
// A 32-bit caller size as the readers take it (65536 or more: 65535; else the low 16 bits).
uint16_t narrowSize(int32_t size);

// --- Character routine (tty.cpp) and the emulation dispatch (emulation.cpp) ---
void emulationOutput(HWND control, const uint8_t* bytes, int16_t count);
void TtyOutput(HWND control, const uint8_t* bytes, int16_t count);
// The character routine without its drawing of the cursor row at the end: the
// emulations hand it the text between sequences and draw once per call of their own.
void ttyText(HWND control, const uint8_t* bytes, int16_t count);

// --- Escape-sequence emulations (ansi.cpp, vt52.cpp, vt100.cpp) ---
void AnsiOutput(HWND control, const uint8_t* bytes, int16_t count);
void AnsiExecute(HWND control);
void Vt52Output(HWND control, const uint8_t* bytes, int16_t count);
void Vt100Output(HWND control, const uint8_t* bytes, int16_t count);

// --- Pieces the emulations share (sequence.cpp) ---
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

// --- Answers to terminal queries ---
// Through library().answerLine, which the data path installs: nothing happens while
// the port is closed, and a failed write is reported as an event, so callers check
// the control survived.
void answerLine(CommObject* o, const char* text, int16_t count);

// --- Library-wide ZMODEM start detector (zmodem_detect.cpp) ---
// What a displayed byte completed: nothing, a sender's start (ZRQINIT, a download
// begins) or a receiver's start (ZRINIT, the client is told).
enum ZmodemStart : uint8_t { zmodemNoStart = 0, zmodemSenderStart = 1, zmodemReceiverStart = 2 };
ZmodemStart zmodemDetectorOffer(uint8_t t);
// False when offering t would leave the detector as it is: it waits for its first
// "*" and t is something else. Most displayed bytes are, so they skip the call.
inline bool zmodemDetectorMayTake(uint8_t t) {
    const LibraryState& lib = library();
    return lib.zmodemStep != 0 || t == lib.zmodemExpected;
}
void startAutomaticDownload(HWND control);
void announceZmodemReceiver(HWND control);
// The end of a transfer: after an automatic download, the protocol and progress
// window kind the client had chosen are back.
void automaticDownloadEnded(CommObject* o);
// The transfer client installs how a download is started and waited for (kept in
// the library-wide record).
using DownloadStarter = int16_t (*)(HWND control, const char* files);
using TransferWaiter = int16_t (*)(HWND control);
void setAutomaticDownloadHooks(DownloadStarter start, TransferWaiter wait);

// --- Script look-up feed (script_feed.cpp) ---
void scriptMatcherFeed(CommObject* o, const uint8_t* bytes, int16_t count);

// --- Capture (capture.cpp) ---
void captureWrite(CommObject* o, const void* bytes, uint16_t count);
// Writes the capture bytes held back while the receive loop runs.
void flushCapture(CommObject* o);
void CaptureVisibleRows(CommObject* o, int16_t n);

// --- Selection (selection.cpp) ---
void ShiftSelection(CommObject* o, int16_t k);
bool InSelection(const CommObject* o, int16_t row, int16_t column);
void clampSelection(CommObject* o);
struct Cell {
    int16_t row, column;
};
int16_t SetSelection(CommObject* o, Cell anchor, Cell moving);
Cell HitTest(CommObject* o, int16_t x, int16_t y);
uint16_t SelectionText(CommObject* o, char* buffer, uint16_t size);
// The mouse messages of the window procedure.
void selectionMouseDown(HWND control, int16_t x, int16_t y, bool shift);
void selectionMouseMove(HWND control, int16_t x, int16_t y);
void selectionMouseUp(HWND control);
void selectionDoubleClick(HWND control, int16_t x, int16_t y);

// --- Drawing and the view (render.cpp) ---
void MeasureCell(CommObject* o);
void PaintRows(CommObject* o, HDC dc, int16_t first, int16_t count);
void paintRowsNow(CommObject* o, int16_t first, int16_t count);
void PlaceCaret(CommObject* o);
// The width of a row's first count cells, measured in pieces so that a wide row does
// not overflow the 16-bit extent.
int32_t rowExtent(HDC dc, const uint8_t* chars, int16_t count);
void UpdateScrollBars(CommObject* o);
void TrackCursor(CommObject* o, int16_t mode);
void AutoSizeWindow(CommObject* o);
uint8_t filterAttribute(int16_t filter, uint8_t attribute);
// Moves the view to a new top line and left column, kept in the grid: pixels move,
// bars follow, the uncovered strip is painted.
void moveView(CommObject* o, int16_t newTop, int16_t newLeft);
// The furthest the view can be scrolled down and right: the last row or column, also
// when not even one whole cell fits the window.
int16_t lastTopLine(const CommObject* o);
int16_t lastLeftColumn(const CommObject* o);
// Brings topLine into -scrollRows..lastTopLine and leftColumn into 0..lastLeftColumn.
void keepViewInGrid(CommObject* o);
// The bar that shows each view position: an own bar of the control or a scroll bar
// control (SB_CTL on vScrollWindow / hScrollWindow).
int16_t verticalBar(const CommObject* o);
int16_t horizontalBar(const CommObject* o);

// --- Scrolling the view (view_scroll.cpp) ---
void ScrollVertically(CommObject* o, WPARAM request, int16_t thumb);
// The mouse wheel: three lines a notch, a page a notch with Shift, through the scroll bar.
void ScrollByWheel(CommObject* o, int16_t turn);
void ScrollHorizontally(CommObject* o, WPARAM request, int16_t thumb);
COLORREF paletteColor(uint8_t index);

// --- Capture (capture.cpp) ---
// Closes the capture file after the Visible mode's last rows.
void closeCapture(CommObject* o);

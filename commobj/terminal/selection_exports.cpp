// The selection as linear offsets and as text, and copying it to the clipboard.
#include <string>

#include "orvplat/win.h"
#include "terminal.h"

namespace {

// Row-major: scroll-back rows are negative, so with 80 columns row -1, column 79 gives -1.
int32_t offsetOf(const CommObject* o, int16_t row, int16_t column) { return int32_t{row} * o->columns + column; }

// Floor division, so that offsets of scroll-back cells find their line.
Cell cellAt(const CommObject* o, int32_t offset) {
    int32_t row = offset / o->columns, column = offset % o->columns;
    // C++ division truncates toward zero: with 80 columns, offset -1 first gives row 0, column -1,
    // corrected here to row -1, column 79.
    if (column < 0) column += o->columns, --row;
    return Cell{static_cast<int16_t>(row), static_cast<int16_t>(column)};
}

}  // namespace

ORVAPI int32_t GETSELECTIONSTART(HWND control) {
    CommObject* o = findCommObject(control);
    return o ? offsetOf(o, o->selStartRow, o->selStartColumn) : 0;
}

ORVAPI int32_t GETSELECTIONLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // The end cell itself is not counted, so a selection whose two ends coincide has length 0.
    return offsetOf(o, o->selEndRow, o->selEndColumn) - offsetOf(o, o->selStartRow, o->selStartColumn);
}

ORVAPI int16_t SETSELECTIONSTART(HWND control, int16_t start) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    // Only screen cells are accepted; a negative offset, which would mean scroll-back, is refused
    // with -1.
    if (start < 0 || start >= int32_t{o->columns} * o->rows) return -1;
    Cell cell = cellAt(o, start);
    // Anchor and moving end are the same cell, so any earlier length is lost; set the start before
    // the length.
    SetSelection(o, cell, cell);
    return 0;
}

ORVAPI int16_t SETSELECTIONLENGTH(HWND control, int16_t length) {
    CommObject* o = findCommObject(control);
    if (!o || length < 0) return 0;
    Cell start{o->selStartRow, o->selStartColumn};
    Cell end = cellAt(o, offsetOf(o, start.row, start.column) + length);
    if (end.row >= o->rows) return -1;
    SetSelection(o, start, end);
    return 0;
}

ORVAPI int32_t GETSELECTIONTEXT(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screenChars) return 0;
    return SelectionText(o, buffer, narrowSize(size));
}

ORVAPI int16_t COPYSELECTIONTOCLIPBOARD(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screenChars) return 0;
    // Each selected row, partial or not, gets its full width plus two bytes, with one more at the
    // end: 3 rows of 80 give 247.
    int32_t size = (int32_t{o->selEndRow} - o->selStartRow + 1) * (o->columns + 2) + 1;
    std::string text(static_cast<size_t>(size), '\0');
    uint16_t n = SelectionText(o, text.data(), narrowSize(size));
    text.resize(n);
    if (!OpenClipboard(control)) return 0;
    EmptyClipboard();
    BOOL stored = SetClipboardText(text.c_str());
    CloseClipboard();
    // 1 means the text was stored; every failure gives 0.
    return stored ? 1 : 0;
}

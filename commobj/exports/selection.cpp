// The selection as linear offsets and as text.
#include "../terminal/screen.h"
#include "../terminal/selection.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

int32_t offsetOf(const CommObject* o, int16_t row, int16_t column) { return int32_t{row} * o->screen.columns + column; }

// An offset's row and column by floor division, so that offsets of scroll-back cells
// find their line. The row stays 32-bit until it is known to be in the grid: an
// offset far past the last row would otherwise wrap into a row that passes the check.
struct WideCell {
    int32_t row, column;
};
WideCell cellAt(const CommObject* o, int32_t offset) {
    int32_t row = offset / o->screen.columns, column = offset % o->screen.columns;
    if (column < 0) column += o->screen.columns, --row;
    return WideCell{row, column};
}

bool rowInGrid(const CommObject* o, int32_t row) { return row >= -o->screen.scrollRows && row < o->screen.rows; }

Cell narrowed(WideCell c) { return Cell{static_cast<int16_t>(c.row), static_cast<int16_t>(c.column)}; }

}  // namespace

}  // namespace orvobj

using orvobj::Cell, orvobj::CommObject, orvobj::SelectionText, orvobj::SetSelection;
using orvobj::narrowed, orvobj::offsetOf, orvobj::rowInGrid;
using orvobj::WideCell, orvobj::cellAt, orvobj::findCommObject, orvobj::narrowSize;

ORVAPI int32_t GETSELECTIONSTART(HWND control) {
    CommObject* o = findCommObject(control);
    return o ? offsetOf(o, o->selection.selStartRow, o->selection.selStartColumn) : 0;
}

ORVAPI int32_t GETSELECTIONLENGTH(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    return offsetOf(o, o->selection.selEndRow, o->selection.selEndColumn) -
           offsetOf(o, o->selection.selStartRow, o->selection.selStartColumn);
}

ORVAPI int16_t SETSELECTIONSTART(HWND control, int16_t start) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    if (start < 0 || start >= int32_t{o->screen.columns} * o->screen.rows) return -1;
    Cell cell = narrowed(cellAt(o, start));
    SetSelection(o, cell, cell);
    return 0;
}

ORVAPI int16_t SETSELECTIONLENGTH(HWND control, int16_t length) {
    CommObject* o = findCommObject(control);
    if (!o || length < 0) return 0;
    Cell start{o->selection.selStartRow, o->selection.selStartColumn};
    WideCell end = cellAt(o, offsetOf(o, start.row, start.column) + length);
    if (!rowInGrid(o, end.row)) return -1;
    SetSelection(o, start, narrowed(end));
    return 0;
}

ORVAPI int32_t GETSELECTIONTEXT(HWND control, char* buffer, int32_t size) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars) return 0;
    return SelectionText(o, buffer, narrowSize(size));
}

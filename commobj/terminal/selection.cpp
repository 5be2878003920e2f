// The selection: moving it with scrolled text, telling whether a cell is selected,
// setting it from the mouse, and reading it as text.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../record/invariant.h"
#include "orvplat/win.h"
#include "render.h"
#include "screen.h"
#include "selection.h"

namespace orvobj {

// Rows move with their text into the scroll-back and are held at its oldest line;
// the columns stay. Only where holding the rows would put the start after the end
// does the end take the start's cell (an empty selection there), so that readers
// never meet an end before its start.
void ShiftSelection(CommObject* o, int16_t k) {
    const int32_t floor = -o->screen.scrollRows;
    auto shift = [&](int16_t& row) { row = static_cast<int16_t>(std::max<int32_t>(int32_t{row} - k, floor)); };
    shift(o->selection.selStartRow);
    shift(o->selection.selEndRow);
    shift(o->selection.anchorRow);
    if (o->selection.selEndRow < o->selection.selStartRow ||
        (o->selection.selEndRow == o->selection.selStartRow &&
         o->selection.selEndColumn < o->selection.selStartColumn)) {
        o->selection.selEndRow = o->selection.selStartRow;
        o->selection.selEndColumn = o->selection.selStartColumn;
    }
}

// After the scroll-back shrank, rows below its oldest line would read outside it.
void clampSelection(CommObject* o) { ShiftSelection(o, 0); }

bool InSelection(const CommObject* o, int16_t row, int16_t column) {
    if (o->selection.selStartRow == o->selection.selEndRow && o->selection.selStartColumn == o->selection.selEndColumn)
        return false;
    if (row < o->selection.selStartRow || row > o->selection.selEndRow) return false;
    if (o->selection.selStartRow == o->selection.selEndRow)
        return column >= o->selection.selStartColumn && column < o->selection.selEndColumn;
    if (row == o->selection.selStartRow) return column >= o->selection.selStartColumn;
    if (row == o->selection.selEndRow) return column < o->selection.selEndColumn;
    return true;
}

namespace {

bool before(Cell a, Cell b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }

}  // namespace

namespace {

// A cell moved into the grid: screen and scroll-back rows, columns 0 to lastColumn
// (the moving end may stand just past a row's last cell).
Cell insideGrid(const CommObject* o, Cell c, int16_t lastColumn) {
    c.column = std::clamp<int16_t>(c.column, 0, lastColumn);
    c.row = std::clamp<int16_t>(c.row, static_cast<int16_t>(-o->screen.scrollRows),
                                static_cast<int16_t>(o->screen.rows - 1));
    return c;
}

}  // namespace

int16_t SetSelection(CommObject* o, Cell anchor, Cell moving) {
    anchor = insideGrid(o, anchor, static_cast<int16_t>(o->screen.columns - 1));
    moving = insideGrid(o, moving, o->screen.columns);
    o->selection.anchorRow = anchor.row;
    o->selection.anchorColumn = anchor.column;
    Cell start = anchor, end = moving;
    if (before(moving, anchor)) start = moving, end = anchor;
    if (start.row == o->selection.selStartRow && start.column == o->selection.selStartColumn &&
        end.row == o->selection.selEndRow && end.column == o->selection.selEndColumn)
        return 1;
    int16_t first = std::min(o->selection.selStartRow, start.row), last = std::max(o->selection.selEndRow, end.row);
    o->selection.selStartRow = start.row;
    o->selection.selStartColumn = start.column;
    o->selection.selEndRow = end.row;
    o->selection.selEndColumn = end.column;
    paintRowsNow(o, first, static_cast<int16_t>(last - first + 1));
    return 1;
}

// Finds the character boundary nearest the point by the row's own text extents, so
// that a proportional font hits the characters it drew.
Cell HitTest(CommObject* o, int16_t x, int16_t y) {
    ORV_INVARIANT(o->view.topLine >= -o->screen.scrollRows && o->view.topLine < o->screen.rows);
    if (o->view.charHeight <= 0 || o->view.charWidth <= 0) return Cell{o->view.topLine, 0};
    auto row = static_cast<int16_t>(
        std::clamp<int32_t>(y / o->view.charHeight + o->view.topLine, o->view.topLine, o->screen.rows - 1));
    int32_t px = x + int32_t{o->view.leftColumn} * o->view.charWidth;
    int16_t last = static_cast<int16_t>(o->screen.columns - 1);
    int16_t c = static_cast<int16_t>(std::clamp<int32_t>(px / o->view.charWidth, 0, last));
    const uint8_t* chars = rowChars(o, row);
    HDC dc = GetDC(o->window);
    HGDIOBJ oldFont = SelectObject(dc, o->view.font);
    if (rowExtent(dc, chars, c) > px) {
        while (c > 0 && rowExtent(dc, chars, c) > px) --c;
    } else {
        while (c < last && rowExtent(dc, chars, c) < px) ++c;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(o->window, dc);
    return Cell{row, std::clamp<int16_t>(c, 0, last)};
}

uint16_t SelectionText(CommObject* o, char* buffer, uint16_t size) {
    if (!buffer || size == 0) return 0;
    ORV_INVARIANT(o->selection.selStartRow >= -o->screen.scrollRows && o->selection.selEndRow < o->screen.rows);
    uint16_t length = 0;
    for (int16_t r = o->selection.selStartRow; r <= o->selection.selEndRow; ++r) {
        const uint8_t* chars = rowChars(o, r);
        int16_t len = trimmedLength(chars, o->screen.columns);
        int16_t start = r == o->selection.selStartRow ? std::min(o->selection.selStartColumn, len) : 0;
        int16_t end = r == o->selection.selEndRow ? std::min(o->selection.selEndColumn, len) : len;
        int32_t n = std::max(end - start, 0);
        if (length + n + 2 > size - 1) break;
        std::memcpy(buffer + length, chars + start, static_cast<size_t>(n));
        length = static_cast<uint16_t>(length + n);
        buffer[length++] = '\r';
        buffer[length++] = '\n';
    }
    buffer[length] = 0;
    return length;
}

void selectionMouseDown(HWND control, int16_t x, int16_t y, bool shift) {
    if (GetFocus() != control) SetFocus(control);
    CommObject* o = findCommObject(control);
    if (!o) return;
    o->selection.mouseDown = 1;
    SetCapture(control);
    Cell cell = HitTest(o, x, y);
    if (shift) SetSelection(o, Cell{o->selection.anchorRow, o->selection.anchorColumn}, cell);
    else SetSelection(o, cell, cell);
}

void selectionMouseMove(HWND control, int16_t x, int16_t y) {
    CommObject* o = findCommObject(control);
    if (!o || GetCapture() != control) return;
    SetSelection(o, Cell{o->selection.anchorRow, o->selection.anchorColumn}, HitTest(o, x, y));
}

namespace {

// What was selected with the mouse becomes the desktop's primary selection, so that a
// middle click here or in another program pastes it.
void offerAsPrimary(CommObject* o) {
    if (o->selection.selStartRow == o->selection.selEndRow && o->selection.selStartColumn == o->selection.selEndColumn)
        return;
    int32_t size = (int32_t{o->selection.selEndRow} - o->selection.selStartRow + 1) * (o->screen.columns + 2) + 1;
    std::vector<char> text(static_cast<size_t>(std::min<int32_t>(size, 0xFFFF)));
    if (SelectionText(o, text.data(), static_cast<uint16_t>(text.size())) > 0) SetPrimarySelection(text.data());
}

bool wordByte(uint8_t b) { return b > ' ' && b != 0xFF; }

}  // namespace

// The inverted cells stay until their rows are next drawn, then in normal colours.
void selectionMouseUp(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    bool dragged = GetCapture() == control;
    if (dragged) ReleaseCapture();
    o->selection.mouseDown = 0;
    offerAsPrimary(o);
}

// A double click selects the word under the pointer: the run of non-blank cells
// around it on its row (nothing on a blank cell).
void selectionDoubleClick(HWND control, int16_t x, int16_t y) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    // The cell under the point, where the hit test finds the nearest boundary.
    Cell cell = HitTest(o, x, y);
    if (o->view.charWidth > 0)
        cell.column = static_cast<int16_t>(std::clamp<int32_t>(
            (x + int32_t{o->view.leftColumn} * o->view.charWidth) / o->view.charWidth, 0, o->screen.columns - 1));
    const uint8_t* chars = rowChars(o, cell.row);
    if (!wordByte(chars[cell.column])) return;
    int16_t first = cell.column, last = cell.column;
    while (first > 0 && wordByte(chars[first - 1])) --first;
    while (last + 1 < o->screen.columns && wordByte(chars[last + 1])) ++last;
    SetSelection(o, Cell{cell.row, first}, Cell{cell.row, static_cast<int16_t>(last + 1)});
    offerAsPrimary(o);
}

}  // namespace orvobj

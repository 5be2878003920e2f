// The parts of the selection that the grid needs: moving it with scrolled text and
// telling whether a cell is selected.
#include <algorithm>

#include "terminal.h"

void ShiftSelection(CommObject* o, int16_t k) {
    int16_t floor = static_cast<int16_t>(-o->scrollRows);
    o->selStartRow = std::max<int16_t>(static_cast<int16_t>(o->selStartRow - k), floor);
    o->selEndRow = std::max<int16_t>(static_cast<int16_t>(o->selEndRow - k), floor);
    o->anchorRow = std::max<int16_t>(static_cast<int16_t>(o->anchorRow - k), floor);
}

// After the scroll-back shrank, rows below its oldest line would read outside it.
void ClampSelection(CommObject* o) { ShiftSelection(o, 0); }

bool InSelection(const CommObject* o, int16_t row, int16_t column) {
    if (o->selStartRow == o->selEndRow && o->selStartColumn == o->selEndColumn) return false;
    if (row < o->selStartRow || row > o->selEndRow) return false;
    if (o->selStartRow == o->selEndRow) return column >= o->selStartColumn && column < o->selEndColumn;
    if (row == o->selStartRow) return column >= o->selStartColumn;
    if (row == o->selEndRow) return column < o->selEndColumn;
    return true;
}

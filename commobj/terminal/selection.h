// The mouse selection on the grid.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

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

}  // namespace orvobj

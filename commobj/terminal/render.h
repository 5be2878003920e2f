// Drawing the grid in the window, the caret and the view's scroll bars.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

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
// The sixteen colours of the attributes.
COLORREF paletteColor(uint8_t index);

}  // namespace orvobj

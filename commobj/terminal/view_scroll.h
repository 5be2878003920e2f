// Scrolling the view: the scroll bars and the wheel.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

void ScrollVertically(CommObject* o, WPARAM request, int16_t thumb);
// The mouse wheel: three lines a notch, a page a notch with Shift, through the scroll bar.
void ScrollByWheel(CommObject* o, int16_t turn);
void ScrollHorizontally(CommObject* o, WPARAM request, int16_t thumb);

}  // namespace orvobj

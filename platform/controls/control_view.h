// What others outside the controls (the script driver) read of a control, as plain
// values: the controls keep their state to themselves. A backend reads a control's
// whole look through controlView (orvplat/backend.h).
#pragma once
#include <cstdint>
#include <string>

#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orv {

// A window's text (its title); empty for no window.
std::string windowText(HWND hwnd);
// The kind of control hwnd is; ControlView::None when it is no control.
ControlView::Kind controlKind(HWND hwnd);
// How many items a list or combo box holds; 0 for any other control.
int16_t listItemCount(HWND hwnd);
// The first item of a list or combo box whose text is `text`, ignoring case; -1 for none.
int16_t listItemIndex(HWND hwnd, const std::string& text);

}  // namespace orv

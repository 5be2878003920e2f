// What others outside the menus (the script driver) read of a window's menu, as plain
// values. A backend reads a whole bar through menuView (orvplat/backend.h).
#pragma once
#include "orvplat/win.h"

namespace orv {
// The flags (MF_ bits) of command `id` in the menu of hwnd, -1 when the menu has no
// such item.
int menuCommandState(HWND hwnd, UINT id);
}  // namespace orv

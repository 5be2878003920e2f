// Menu internals for the driver and accelerators.
#pragma once
#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orv {
// The flags of command `id` in the menu of hwnd, -1 when the menu has no such item.
int menuCommandState(HWND hwnd, UINT id);
void forgetWindowMenu(HWND hwnd);
}  // namespace orv

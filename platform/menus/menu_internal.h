// Menu internals for the menus and accelerators.
#pragma once
#include "menu_view.h"
#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orv {
void forgetWindowMenu(HWND hwnd);
}  // namespace orv

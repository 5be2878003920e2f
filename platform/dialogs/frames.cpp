// Minimized top-level windows and the system menu's commands.
#include <unordered_set>

#include "dialog_internal.h"

namespace orv {
namespace {
std::unordered_set<HWND> minimized;
}  // namespace

void noteShowCommand(HWND hwnd, int16_t command) {
    bool was = minimized.count(hwnd) != 0;
    bool now = command == SW_MINIMIZE || (was && command != SW_SHOWNORMAL && command != SW_RESTORE);
    if (now) minimized.insert(hwnd);
    else minimized.erase(hwnd);
    if (was != now && !GetParent(hwnd)) backend().frameChanged(hwnd);
}

void systemCommand(HWND hwnd, WPARAM command) {
    switch (command & 0xFFF0) {
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_CLOSE: SendMessage(hwnd, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

bool isMinimized(HWND hwnd) { return minimized.count(hwnd) != 0 && IsWindow(hwnd); }

}  // namespace orv

BOOL IsIconic(HWND hwnd) { return orv::isMinimized(hwnd) ? TRUE : FALSE; }

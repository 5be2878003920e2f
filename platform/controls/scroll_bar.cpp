// The scroll bar control: a child window whose only state is one bar (SB_CTL). The
// runtime keeps the range and position; a backend shows it and reports the user's
// requests, which go to the bar's parent as WM_HSCROLL or WM_VSCROLL with the bar's
// handle in the high word of the long parameter.
#include <strings.h>

#include "control_state.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

constexpr const char* kScrollBarClass = "SCROLLBAR";

LRESULT scrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        Window* w = findWindow(hwnd);
        if (w) w->bars[SB_CTL].vertical = (w->style & SBS_VERT) != 0;
        attachControlState(hwnd, ControlView::ScrollBar);
        controlChanged(hwnd);
        return 0;
    }
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_ENABLE: controlChanged(hwnd); return 0;
    case WM_ERASEBKGND: return 1;  // the backend draws the bar
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

void registerScrollBarClass() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    registerControlClass(kScrollBarClass, scrollBarProc);
}

bool isScrollBarControl(HWND hwnd) {
    char name[16];
    return GetClassName(hwnd, name, sizeof name) > 0 && strcasecmp(name, kScrollBarClass) == 0;
}

void scrollRequest(HWND hwnd, int16_t bar, WPARAM code, int16_t pos) {
    if (!IsWindow(hwnd)) return;
    if (bar == SB_CTL) {
        Window* w = findWindow(hwnd);
        UINT message = w->bars[SB_CTL].vertical ? WM_VSCROLL : WM_HSCROLL;
        if (w->parent) PostMessage(w->parent, message, code, MAKELONG(static_cast<WORD>(pos), hwnd));
        return;
    }
    PostMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, code, MAKELONG(static_cast<WORD>(pos), 0));
}

}  // namespace orv

// Static controls: text (left, centred, right), frames and rectangles, an icon, and
// owner-drawn panels that their dialog paints.
#include "control_state.h"

namespace orv {
namespace {

constexpr const char* kStaticClass = "STATIC";

ControlView::Kind viewKind(LONG style) {
    switch (style & 0x1F) {
    case SS_ICON: return ControlView::Icon;
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME: return ControlView::Frame;
    case SS_OWNERDRAW: return ControlView::OwnerDrawn;
    default: return ControlView::Text;
    }
}

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_CREATE:
        attachControlState(hwnd, viewKind(windowStyle(hwnd)));
        controlChanged(hwnd);
        return 0;
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_PAINT:
        if (viewKind(windowStyle(hwnd)) == ControlView::OwnerDrawn) {
            paintOwnerDrawn(hwnd, ODT_STATIC, 0);
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void registerStaticClass() { registerControlClass(kStaticClass, staticProc); }

}  // namespace orv

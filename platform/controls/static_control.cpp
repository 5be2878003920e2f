// Static controls: text (left, centred, right), frames and rectangles, an icon, and
// owner-drawn panels that their dialog paints.
#include "control_state.h"

namespace orv {
namespace {

constexpr const char* kStaticClass = "STATIC";

ControlView::Kind viewKind(LONG style) {
    switch (style & 0x1F) {
    case SS_ICON: return ControlView::Icon;
    case SS_BLACKRECT: case SS_GRAYRECT: case SS_WHITERECT:
    case SS_BLACKFRAME: case SS_GRAYFRAME: case SS_WHITEFRAME: return ControlView::Frame;
    case SS_OWNERDRAW: return ControlView::OwnerDrawn;
    default: return ControlView::Text;
    }
}

void paintOwnerDrawn(HWND hwnd) {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_STATIC;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hwndItem = hwnd;
    dis.hDC = ps.hdc;
    GetClientRect(hwnd, &dis.rcItem);
    if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
    EndPaint(hwnd, &ps);
}

LRESULT staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_CREATE:
        attachControlState(hwnd, viewKind(windowStyle(hwnd)));
        controlChanged(hwnd);
        return 0;
    case WM_DESTROY:
        detachControlState(hwnd);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        if (viewKind(windowStyle(hwnd)) == ControlView::OwnerDrawn) {
            paintOwnerDrawn(hwnd);
            return 0;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void registerStaticClass() {
    WNDCLASS wc;
    wc.lpfnWndProc = staticProc;
    wc.lpszClassName = kStaticClass;
    wc.style = CS_GLOBALCLASS;
    RegisterClass(&wc);
}

}  // namespace orv

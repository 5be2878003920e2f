// Buttons: push, default push, check boxes (two and three states, plain and
// automatic), radio buttons (plain and automatic), group boxes and owner-drawn ones.
#include "control_state.h"

namespace orv {
namespace {

constexpr const char* kButtonClass = "BUTTON";

LONG kindOf(HWND hwnd) { return windowStyle(hwnd) & 0x0F; }

ControlView::Kind viewKind(LONG kind) {
    switch (kind) {
    case BS_DEFPUSHBUTTON: return ControlView::DefaultButton;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: return ControlView::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ControlView::RadioButton;
    case BS_GROUPBOX: return ControlView::GroupBox;
    case BS_OWNERDRAW: return ControlView::OwnerDrawn;
    default: return ControlView::PushButton;
    }
}

// An automatic radio button checks itself and clears the others of its group.
void checkInGroup(HWND hwnd) {
    HWND dialog = GetParent(hwnd);
    HWND first = hwnd;
    for (HWND h = hwnd; h;) {
        first = h;
        if (windowStyle(h) & WS_GROUP) break;
        HWND prev = GetNextDlgGroupItem(dialog, h, TRUE);
        if (prev == h || prev == hwnd) break;
        h = prev;
    }
    for (HWND h = first;;) {
        if ((windowStyle(h) & 0x0F) == BS_AUTORADIOBUTTON) SendMessage(h, BM_SETCHECK, h == hwnd ? 1 : 0, 0);
        HWND next = GetNextDlgGroupItem(dialog, h, FALSE);
        if (next == first || next == h) break;
        h = next;
    }
}

void click(HWND hwnd) {
    if (!IsWindowEnabled(hwnd)) return;
    ControlState* s = controlState(hwnd);
    if (!s) return;
    switch (kindOf(hwnd)) {
    case BS_GROUPBOX: return;
    case BS_AUTOCHECKBOX: SendMessage(hwnd, BM_SETCHECK, s->check ? 0 : 1, 0); break;
    case BS_AUTO3STATE: SendMessage(hwnd, BM_SETCHECK, static_cast<WPARAM>((s->check + 1) % 3), 0); break;
    case BS_AUTORADIOBUTTON: checkInGroup(hwnd); break;
    default: break;
    }
    notifyParent(hwnd, BN_CLICKED);
}

UINT ownerDrawState(HWND hwnd) {
    ControlState* s = controlState(hwnd);
    return (s && s->pushed ? ODS_SELECTED : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED) |
           (GetFocus() == hwnd ? ODS_FOCUS : 0);
}

LRESULT dialogCode(HWND hwnd) {
    switch (kindOf(hwnd)) {
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

LRESULT buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    ControlState* s = controlState(hwnd);
    switch (message) {
    case WM_CREATE:
        attachControlState(hwnd, viewKind(kindOf(hwnd)));
        controlChanged(hwnd);
        return 0;
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_GETDLGCODE: return dialogCode(hwnd);
    case BM_CLICK: click(hwnd); return 0;
    case WM_LBUTTONDOWN:
        if (kindOf(hwnd) == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        if (s) s->pushed = true;
        SetCapture(hwnd);
        if (kindOf(hwnd) == BS_OWNERDRAW) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONUP: {
        if (!s || !s->pushed) return 0;
        s->pushed = false;
        ReleaseCapture();
        if (kindOf(hwnd) == BS_OWNERDRAW) InvalidateRect(hwnd, nullptr, FALSE);
        RECT r{};
        GetClientRect(hwnd, &r);
        int16_t x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
        if (x >= 0 && y >= 0 && x < r.right && y < r.bottom) click(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        // Space clicks the button with the focus, as a press and a release.
        if (wParam == ' ' || wParam == 0x20) click(hwnd);
        return 0;
    case WM_CHAR: return 0;
    case BM_GETCHECK: return s ? s->check : 0;
    case BM_SETCHECK:
        if (s && viewKind(kindOf(hwnd)) != ControlView::PushButton) {
            int16_t max = (kindOf(hwnd) == BS_3STATE || kindOf(hwnd) == BS_AUTO3STATE) ? 2 : 1;
            s->check = static_cast<int16_t>(wParam > static_cast<WPARAM>(max) ? max : wParam);
            controlChanged(hwnd);
        }
        return 0;
    case BM_GETSTATE: return s ? (s->check | (s->pushed ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0)) : 0;
    case BM_SETSTATE:
        if (s) s->pushed = wParam != 0;
        controlChanged(hwnd);
        return 0;
    case BM_SETSTYLE:
        SetWindowLong(hwnd, GWL_STYLE, (windowStyle(hwnd) & ~0x0FL) | (static_cast<LONG>(wParam) & 0x0F));
        if (s) s->kind = viewKind(kindOf(hwnd));
        controlChanged(hwnd);
        return 0;
    case WM_PAINT:
        if (kindOf(hwnd) == BS_OWNERDRAW) {
            paintOwnerDrawn(hwnd, ODT_BUTTON, ownerDrawState(hwnd));
            return 0;
        }
        break;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void registerButtonClass() { registerControlClass(kButtonClass, buttonProc); }

}  // namespace orv

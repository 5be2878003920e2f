// The dialog manager's keyboard: Tab and Shift-Tab through the tab stops, arrows
// within a group, Enter for the default button, Esc for Cancel, "&" mnemonics.
#include <cctype>

#include "../controls/control_state.h"
#include "dialog_internal.h"

namespace orv {
namespace {

bool reachable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }
LONG styleOf(HWND h) { return GetWindowLong(h, GWL_STYLE); }

bool within(HWND hwnd, HWND dialog) {
    for (HWND h = hwnd; h; h = GetParent(h))
        if (h == dialog) return true;
    return false;
}

// The direct child of the dialog that holds hwnd.
HWND itemOf(HWND dialog, HWND hwnd) {
    while (hwnd && GetParent(hwnd) != dialog) hwnd = GetParent(hwnd);
    return hwnd;
}

void focusItem(HWND dialog, HWND item) {
    if (!item) return;
    SetFocus(item);
    if (DialogState* d = dialogState(dialog)) d->lastFocus = item;
}

bool isButtonKind(HWND h, LRESULT code) { return (code & DLGC_BUTTON) != 0 && IsWindow(h); }

void clickDefault(HWND dialog, HWND focus) {
    LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, 0, 0) : 0;
    if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
        SendMessage(focus, BM_CLICK, 0, 0);
        return;
    }
    DialogState* d = dialogState(dialog);
    int16_t id = d ? d->defaultId : IDOK;
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) return;
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id), MAKELONG(button, BN_CLICKED));
}

void cancel(HWND dialog) {
    HWND button = GetDlgItem(dialog, IDCANCEL);
    if (button && !IsWindowEnabled(button)) return;
    SendMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(button, BN_CLICKED));
}

char mnemonicOf(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// The item whose text marks c: a button is clicked, a label hands the focus on to
// the next item that takes it.
bool mnemonic(HWND dialog, char c) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (HWND h : childrenOf(dialog)) {
        if (!reachable(h) || mnemonicOf(windowText(h)) != c) continue;
        LRESULT code = SendMessage(h, WM_GETDLGCODE, 0, 0);
        if (code & DLGC_STATIC) {
            HWND next = GetNextDlgTabItem(dialog, h, FALSE);
            focusItem(dialog, next);
            return true;
        }
        focusItem(dialog, h);
        if (isButtonKind(h, code)) SendMessage(h, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

void arrow(HWND dialog, HWND focus, bool previous) {
    HWND next = GetNextDlgGroupItem(dialog, focus, previous ? TRUE : FALSE);
    if (!next || next == focus) return;
    focusItem(dialog, next);
    // Moving onto an automatic radio button chooses it.
    LONG kind = styleOf(next) & 0x0F;
    LRESULT code = SendMessage(next, WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_RADIOBUTTON) && kind == BS_AUTORADIOBUTTON) SendMessage(next, BM_CLICK, 0, 0);
}

bool keyDown(HWND dialog, MSG* msg) {
    HWND focus = GetFocus();
    if (!within(focus, dialog)) focus = 0;
    LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
    if (code & DLGC_WANTALLKEYS) return false;
    switch (msg->wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB) return false;
        focusItem(dialog, GetNextDlgTabItem(dialog, focus ? itemOf(dialog, focus) : 0, GetKeyState(VK_SHIFT) < 0));
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS) return false;
        if (focus) arrow(dialog, itemOf(dialog, focus), msg->wParam == VK_LEFT || msg->wParam == VK_UP);
        return true;
    case VK_RETURN: clickDefault(dialog, focus); return true;
    case VK_ESCAPE: cancel(dialog); return true;
    default: return false;
    }
}

}  // namespace
}  // namespace orv

using namespace orv;

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items = childrenOf(dialog);
    if (items.empty()) return 0;
    size_t n = items.size(), at = n;
    for (size_t i = 0; i < n; ++i)
        if (items[i] == control) at = i;
    for (size_t k = 1; k <= n; ++k) {
        size_t i = at == n ? (previous ? n - k : k - 1) : (previous ? (at + n - k) % n : (at + k) % n);
        HWND h = items[i];
        if ((styleOf(h) & WS_TABSTOP) && reachable(h)) return h;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> items = childrenOf(dialog);
    size_t n = items.size(), at = n;
    for (size_t i = 0; i < n; ++i)
        if (items[i] == control) at = i;
    if (at == n) return 0;
    // The group: from its item with WS_GROUP up to the next one.
    size_t first = at;
    while (first > 0 && !(styleOf(items[first]) & WS_GROUP)) --first;
    size_t last = at + 1;
    while (last < n && !(styleOf(items[last]) & WS_GROUP)) ++last;
    size_t size = last - first;
    for (size_t k = 1; k < size; ++k) {
        size_t offset = at - first;
        size_t i = first + (previous ? (offset + size - k) % size : (offset + k) % size);
        if (reachable(items[i])) return items[i];
    }
    return control;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || !within(msg->hwnd, dialog)) return FALSE;
    if (inputBlocked(*msg)) return TRUE;
    switch (msg->message) {
    case WM_KEYDOWN:
        if (keyDown(dialog, msg)) return TRUE;
        break;
    case WM_CHAR: {
        HWND focus = GetFocus();
        LRESULT code = focus ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)) : 0;
        if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) && msg->wParam > ' ' &&
            mnemonic(dialog, static_cast<char>(msg->wParam)))
            return TRUE;
        break;
    }
    case WM_SYSCHAR:
        if (!mnemonic(dialog, static_cast<char>(msg->wParam))) MessageBeep(0);
        return TRUE;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

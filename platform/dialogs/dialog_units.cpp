// Dialog units, and enabling windows.
#include <algorithm>

#include "../controls/control_state.h"
#include "../desktop/desktop.h"
#include "dialog_internal.h"

namespace orv {

FontSpec templateFont(int16_t pointSize) {
    if (pointSize <= 0) return fontSpec(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    // Points at the screen's 96 pixels per inch, plus the line's leading.
    return FontSpec{false, static_cast<int16_t>((pointSize * 96 + 36) / 72 + 2), false};
}

SIZE baseUnits(const FontSpec& font) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE all = backend().textExtent(font, kLetters, 52);
    return SIZE{static_cast<int16_t>(std::max((all.cx + 26) / 52, 1)), std::max<int16_t>(all.cy, 1)};
}

}  // namespace orv

using namespace orv;

DWORD GetDialogBaseUnits() {
    SIZE s = baseUnits(fontSpec(static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
}

void MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return;
    SIZE u = baseUnits(fontSpec(dialogFont(dialogOf(dialog))));
    auto x = [&](int16_t v) { return static_cast<int16_t>(v * u.cx / 4); };
    auto y = [&](int16_t v) { return static_cast<int16_t>(v * u.cy / 8); };
    *rect = RECT{x(rect->left), y(rect->top), x(rect->right), y(rect->bottom)};
}

BOOL IsWindowEnabled(HWND hwnd) {
    if (!findWindow(hwnd) && desktop::foreign(hwnd))
        return static_cast<BOOL>(desktop::query(hwnd, desktop::qIsWindowEnabled, 0));
    return IsWindow(hwnd) && !(GetWindowLong(hwnd, GWL_STYLE) & WS_DISABLED) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    if (!findWindow(hwnd) && desktop::foreign(hwnd))
        return static_cast<BOOL>(desktop::query(hwnd, desktop::qEnableWindow, enable));
    if (!IsWindow(hwnd)) return FALSE;
    LONG style = GetWindowLong(hwnd, GWL_STYLE);
    BOOL wasDisabled = (style & WS_DISABLED) ? TRUE : FALSE;
    if (wasDisabled == (enable ? FALSE : TRUE)) return wasDisabled;
    SetWindowLong(hwnd, GWL_STYLE, enable ? (style & ~WS_DISABLED) : (style | WS_DISABLED));
    if (!enable) {
        // The focus does not stay on a window that can take no input.
        for (HWND f = GetFocus(); f; f = GetParent(f))
            if (f == hwnd) {
                SetFocus(0);
                break;
            }
    }
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (GetParent(hwnd) == 0) backend().frameChanged(hwnd);
    return wasDisabled;
}

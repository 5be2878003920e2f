// Reaching a dialog's items by id: texts, numbers, check marks, messages.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../controls/control_state.h"
#include "dialog_internal.h"

using namespace orv;

HWND GetDlgItem(HWND dialog, int16_t id) {
    for (HWND h : childrenOf(dialog))
        if (GetDlgCtrlID(h) == id) return h;
    return 0;
}

BOOL SetDlgItemText(HWND dialog, int16_t id, const char* text) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SetWindowText(item, text);
    if (ControlState* s = controlState(item)) {
        s->caret = static_cast<int16_t>(std::strlen(text ? text : ""));
        controlChanged(item);
    }
    return TRUE;
}

int16_t GetDlgItemText(HWND dialog, int16_t id, char* buffer, int16_t size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return GetWindowText(item, buffer, size);
}

BOOL SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL isSigned) {
    char text[8];
    if (isSigned) std::snprintf(text, sizeof text, "%d", static_cast<int16_t>(value));
    else std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
    return SetDlgItemText(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    char text[64];
    if (!GetDlgItem(dialog, id)) return 0;
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (end == p) return 0;
    while (*end == ' ') ++end;
    if (*end) return 0;
    if (isSigned ? (value < -32768 || value > 32767) : (value < 0 || value > 65535)) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int16_t id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int16_t id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int16_t firstId, int16_t lastId, int16_t checkId) {
    bool any = false;
    for (HWND h : childrenOf(dialog)) {
        int16_t id = GetDlgCtrlID(h);
        if (id < firstId || id > lastId) continue;
        SendMessage(h, BM_SETCHECK, id == checkId ? 1 : 0, 0);
        any = true;
    }
    return any ? TRUE : FALSE;
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

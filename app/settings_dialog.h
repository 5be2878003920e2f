// The procedure of a dialog that edits the control's settings: Open fills it from the
// control when it opens, OK applies what it shows and closes it (unless Apply says the
// dialog stays), Cancel closes it and changes nothing.
#pragma once
#include "orvplat/win.h"

template <void (*Open)(HWND dialog, HWND control), bool (*Apply)(HWND dialog, HWND control)>
BOOL settingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    static HWND control = 0;  // one of each such dialog is open at a time
    switch (message) {
    case WM_INITDIALOG:
        control = static_cast<HWND>(lParam);
        Open(dialog, control);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK && Apply(dialog, control)) EndDialog(dialog, IDOK);
        if (wParam == IDCANCEL) EndDialog(dialog, IDCANCEL);
        return TRUE;
    default: return FALSE;
    }
}

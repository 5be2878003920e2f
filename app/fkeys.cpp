// The function keys: F1 to F9 send their texts from the settings file, read afresh at
// every press, and the dialog that edits them.
#include <cstdio>

#include "app_state.h"
#include "library.h"

namespace {
// The edit of each key, F1 to F9.
constexpr int16_t kKeyEdits[9] = {1001, 1003, 1002, 1004, 1005, 1006, 1007, 1008, 1009};

void keyName(int key, char* name) { std::snprintf(name, 4, "F%d", key + 1); }
}  // namespace

LRESULT CONTROLKEYPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN && wParam >= VK_F1 && wParam <= VK_F9) {
        char name[4], text[81];
        keyName(static_cast<int>(wParam - VK_F1), name);
        GetPrivateProfileString("F Keys", name, " ", text, sizeof text, app.iniFileName);
        orvlib::OUTPUTMODEM(control, static_cast<const char*>(text));
    }
    return CallWindowProc(app.savedControlProc, control, message, wParam, lParam);
}

BOOL FKEYSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    char name[4], text[81];
    switch (message) {
    case WM_INITDIALOG:
        for (int key = 0; key < 9; ++key) {
            keyName(key, name);
            GetPrivateProfileString("F Keys", name, "", text, sizeof text, app.iniFileName);
            SendDlgItemMessage(dialog, kKeyEdits[key], EM_LIMITTEXT, 80, 0);
            SetDlgItemText(dialog, kKeyEdits[key], text);
        }
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            for (int key = 0; key < 9; ++key) {
                keyName(key, name);
                GetDlgItemText(dialog, kKeyEdits[key], text, sizeof text);
                if (!WritePrivateProfileString("F Keys", name, text, app.iniFileName)) {
                    reportSettingsError();
                    break;
                }
            }
            EndDialog(dialog, IDOK);
        } else if (wParam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

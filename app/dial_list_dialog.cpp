// The Dial List: the directory's entries to pick from, with Dial, Edit, Manual and
// Cancel. Its outcome goes to the Dial command through the flags in AppState.
#include <iterator>

#include "app_state.h"
#include "library.h"
#include "phone_dialogs.h"
#include "phone_directory.h"

namespace {

constexpr int16_t kEntryList = 1044, kEditButton = 1043, kManualButton = 1048;
constexpr int16_t kMostDialled = 10;

const DlgItem kItems[] = {
    {"STATIC", -1, "Service", SS_LEFT, 10, 6, 90, 8},
    {"STATIC", -1, "Phone Number", SS_LEFT, 110, 6, 90, 8},
    {"LISTBOX", kEntryList, "", LBS_MULTIPLESEL | LBS_USETABSTOPS | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8,
     16, 200, 100},
    {"BUTTON", IDOK, "&Dial", BS_DEFPUSHBUTTON | WS_TABSTOP, 8, 122, 45, 14},
    {"BUTTON", kEditButton, "&Edit", BS_PUSHBUTTON | WS_TABSTOP, 59, 122, 45, 14},
    {"BUTTON", kManualButton, "&Manual", BS_PUSHBUTTON | WS_TABSTOP, 110, 122, 45, 14},
    {"BUTTON", IDCANCEL, "&Cancel", BS_PUSHBUTTON | WS_TABSTOP, 161, 122, 45, 14},
};
const DlgTemplate kTemplate{
    "BBSLIST", "Dial List",      WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 216, 142, "Helv", 8,
    kItems,    std::size(kItems)};

// Opens with the directory's entries; false when there is no directory to show (the
// Dial command then opens the editor to make one).
bool fillList(HWND dialog, HWND control) {
    std::string file;
    // A directory without an entry (its header count below 1) is as good as none.
    if (!loadDirectory(phoneFilePath(control, kPhoneFileName), &file) || usableCount(file) < 1) return false;
    int16_t stop = static_cast<int16_t>(50 * (LOWORD(GetDialogBaseUnits()) / 4));
    SendDlgItemMessage(dialog, kEntryList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
    int16_t count = usableCount(file);
    for (int16_t k = 1; k <= count; ++k) {
        PhoneEntry e{};
        if (!readEntry(file, k, &e)) continue;
        std::string item = fieldText(e.serviceName) + "\t" + fieldText(e.phoneNumber);
        SendDlgItemMessage(dialog, kEntryList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
    if (app.currentEntry >= 1 && app.currentEntry < count) {
        SendDlgItemMessage(dialog, kEntryList, LB_SETSEL, TRUE, app.currentEntry);
    } else {
        // The caret on item 0 with nothing selected.
        SendDlgItemMessage(dialog, kEntryList, LB_SETSEL, TRUE, 0);
        SendDlgItemMessage(dialog, kEntryList, LB_SETSEL, FALSE, 0);
    }
    SetFocus(GetDlgItem(dialog, kEntryList));
    return true;
}

void dialChosen(HWND dialog) {
    int16_t chosen[kMostDialled + 1];
    LRESULT n =
        SendDlgItemMessage(dialog, kEntryList, LB_GETSELITEMS, kMostDialled + 1, reinterpret_cast<LPARAM>(chosen));
    if (n <= 0 || n > kMostDialled) return;  // none, or more than can be dialled in turn
    for (LRESULT i = 0; i < n; ++i) app.selectedEntries[i] = chosen[i];
    app.selectedCount = static_cast<int16_t>(n);
    app.manualDial = app.editRequested = 0;
    app.dialRequested = 1;
    EndDialog(dialog, IDOK);
}

void editCaret(HWND dialog) {
    // The item with the caret, selected or not (a multiple-selection list tells it
    // as its current item).
    LRESULT caret = SendDlgItemMessage(dialog, kEntryList, LB_GETCURSEL, 0, 0);
    app.currentEntry = static_cast<int16_t>(caret < 0 ? 0 : caret);
    app.manualDial = app.dialRequested = 0;
    app.editRequested = 1;
    EndDialog(dialog, kEditButton);
}

}  // namespace

std::string phoneFilePath(HWND control, const char* name) {
    char dir[512] = {};
    orvlib::GETCURRENTDIR(control, dir);
    return std::string(dir) + "/" + name;
}

BOOL BBSLISTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (!fillList(dialog, static_cast<HWND>(lParam))) {
            app.dialRequested = 0;
            app.editRequested = 1;
            EndDialog(dialog, IDCANCEL);
        }
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (wParam) {
        case IDOK: dialChosen(dialog); break;
        case kEditButton: editCaret(dialog); break;
        case kManualButton:
            app.editRequested = 0;
            app.manualDial = app.dialRequested = 1;
            EndDialog(dialog, kManualButton);
            break;
        case IDCANCEL:
            app.dialRequested = app.editRequested = app.manualDial = 0;
            EndDialog(dialog, IDCANCEL);
            break;
        default: break;
        }
        return TRUE;
    default: return FALSE;
    }
}

bool registerDialListDialog() { return RegisterDialogTemplate(&kTemplate) != 0; }

// The Protocols dialog: the transfer protocol, automatic ZMODEM, and the download,
// upload and scripts directories, taken as typed.
#include <cstring>
#include <iterator>

#include "app_state.h"
#include "settings_dialog.h"
#include "library.h"
#include "line_lists.h"

namespace {

enum : int16_t { IdScripts = 1001, IdUpload = 1002, IdDownload = 1003, IdAutoZmodem = 1022, IdProtocol = 1044 };

constexpr LONG kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DlgItem kItems[] = {
    {"STATIC", -1, "Protocol", SS_LEFT, 6, 6, 80, 8},
    {"LISTBOX", IdProtocol, "", LBS_NOTIFY | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 6, 16, 80, 80},
    {"BUTTON", IdAutoZmodem, "Auto Zmodem DL", BS_AUTOCHECKBOX | WS_TABSTOP, 6, 102, 80, 10},
    {"STATIC", -1, "Download Directory", SS_LEFT, 96, 6, 200, 8},
    {"EDIT", IdDownload, "", kEdit, 96, 16, 200, 12},
    {"STATIC", -1, "Upload Directory", SS_LEFT, 96, 34, 200, 8},
    {"EDIT", IdUpload, "", kEdit, 96, 44, 200, 12},
    {"STATIC", -1, "Scripts Directory", SS_LEFT, 96, 62, 200, 8},
    {"EDIT", IdScripts, "", kEdit, 96, 72, 200, 12},
    {"BUTTON", IDOK, "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 182, 100, 54, 14},
    {"BUTTON", IDCANCEL, "&Cancel", BS_PUSHBUTTON | WS_TABSTOP, 242, 100, 54, 14},
};
const DlgTemplate kProtocols{
    "PROTOCOLS", "Protocols",      WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 30, 30, 302, 120, "Helv", 8,
    kItems,      std::size(kItems)};

// Read through the getter into a buffer of its own: the control's text is the
// field itself.
void showDirectory(HWND dialog, HWND control, int16_t id, char* field, int16_t (*get)(HWND, char*)) {
    char text[129] = {};
    get(control, text);
    std::memcpy(field, text, sizeof text);
    SendDlgItemMessage(dialog, id, EM_LIMITTEXT, sizeof text - 1, 0);
    SetDlgItemText(dialog, id, field);
}

void open(HWND dialog, HWND control) {
    fillList(dialog, IdProtocol, kProtocolChoices);
    SendDlgItemMessage(dialog, IdProtocol, LB_SETCURSEL, static_cast<WPARAM>(orvlib::GETPROTOCOL(control)), 0);
    showDirectory(dialog, control, IdDownload, app.downloadDir,
                  [](HWND c, char* b) { return orvlib::GETDOWNLOADDIR(c, b); });
    showDirectory(dialog, control, IdUpload, app.uploadDir, [](HWND c, char* b) { return orvlib::GETUPLOADDIR(c, b); });
    showDirectory(dialog, control, IdScripts, app.scriptDir,
                  [](HWND c, char* b) { return orvlib::GETSCRIPTDIR(c, b); });
    CheckDlgButton(dialog, IdAutoZmodem, orvlib::GETAUTOZMODEM(control) ? BST_CHECKED : BST_UNCHECKED);
}

void readDirectory(HWND dialog, int16_t id, char* field) {
    char text[129] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    std::memcpy(field, text, sizeof text);
}

bool apply(HWND dialog, HWND control) {
    // A list opened on a protocol it has no item for keeps the control's.
    if (int16_t protocol = selectedItem(dialog, IdProtocol); protocol >= 0) orvlib::SETPROTOCOL(control, protocol);
    readDirectory(dialog, IdDownload, app.downloadDir);
    orvlib::SETDOWNLOADDIR(control, static_cast<const char*>(app.downloadDir));
    readDirectory(dialog, IdUpload, app.uploadDir);
    orvlib::SETUPLOADDIR(control, static_cast<const char*>(app.uploadDir));
    readDirectory(dialog, IdScripts, app.scriptDir);
    orvlib::SETSCRIPTDIR(control, static_cast<const char*>(app.scriptDir));
    orvlib::SETAUTOZMODEM(control, static_cast<int16_t>(IsDlgButtonChecked(dialog, IdAutoZmodem) ? 1 : 0));
    return true;
}

}  // namespace

BOOL PROTOCOLSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return settingsDialogProc<open, apply>(dialog, message, wParam, lParam);
}

bool registerProtocolsDialog() { return RegisterDialogTemplate(&kProtocols); }

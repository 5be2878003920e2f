// The UL command and its "Upload Files" dialog: the user browses directories (in
// place of drives: the home directory and the mounted file systems), collects files
// into a list and confirms; each is handed to UPLOAD in list order, and the command
// waits for the transfer and reports how it ended. The same dialog opens by itself
// when the line shows a ZMODEM receiver waiting for files.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "app_state.h"
#include "library.h"
#include "protocol_facts.h"

namespace {

enum : int16_t {
    IdFiles = 1044,
    IdToUpload = 1058,
    IdAdd = 1059,
    IdRemove = 1060,
    IdDirectories = 1062,
    IdPath = 1064
};
// The control keeps transfer names in fields of 129 bytes: a longer name would be cut
// and another file sent.
constexpr size_t kMaxName = 128;
// The ZMODEM abort: ten CANs, then as many backspaces to wipe them from a screen.
constexpr const char* kZmodemCancel = "^X^X^X^X^X^X^X^X^X^X^H^H^H^H^H^H^H^H^H^H";

constexpr LONG kList = LBS_NOTIFY | WS_TABSTOP | WS_BORDER | WS_VSCROLL;
const DlgItem kItems[] = {
    {"STATIC", -1, "Path:", SS_LEFT, 6, 6, 22, 8},
    {"STATIC", IdPath, "", SS_LEFT | SS_NOPREFIX, 30, 6, 262, 8},
    {"STATIC", -1, "Files :", SS_LEFT, 6, 20, 100, 8},
    {"LISTBOX", IdFiles, "", kList | LBS_SORT, 6, 30, 110, 92},
    {"STATIC", -1, "Directory :", SS_LEFT, 122, 20, 100, 8},
    {"LISTBOX", IdDirectories, "", kList, 122, 30, 110, 92},
    {"BUTTON", IdAdd, "Add", BS_PUSHBUTTON | WS_TABSTOP, 240, 30, 52, 14},
    {"BUTTON", IdRemove, "Remove", BS_PUSHBUTTON | WS_TABSTOP, 240, 48, 52, 14},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 240, 90, 52, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 240, 108, 52, 14},
    {"STATIC", -1, "Files to Upload :", SS_LEFT, 6, 128, 120, 8},
    {"LISTBOX", IdToUpload, "", kList, 6, 138, 286, 56},
};
const DlgTemplate kUpload{
    "UPFILES", "Upload Files",   WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 298, 200, "Helv", 8,
    kItems,    std::size(kItems)};

HWND dialogControl = 0;
// Set while a UL command or an automatic upload runs: a receiver's start seen
// meanwhile opens no second dialog.
bool uploadRunning = false;
// Set from the receiver's start until its posted command runs.
bool automaticPending = false;

// Lists the directory of path (directories and places in 1062, the path in 1064,
// files in 1044); it becomes the working directory.
bool listDirectory(HWND dialog, const char* path) {
    char spec[141] = {};
    std::snprintf(spec, sizeof spec, "%s", path);
    if (!DlgDirList(dialog, spec, IdDirectories, IdPath, DDL_DIRECTORY | DDL_DRIVES | DDL_EXCLUSIVE)) {
        MessageBeep(0);
        return false;
    }
    char all[141] = "*";
    DlgDirList(dialog, all, IdFiles, 0, DDL_READWRITE);
    return true;
}

std::string itemText(HWND dialog, int16_t id, int16_t at) {
    int16_t length = static_cast<int16_t>(SendDlgItemMessage(dialog, id, LB_GETTEXTLEN, at, 0));
    if (length < 0) return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, id, LB_GETTEXT, at, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool oneFilePerTransfer(int16_t protocol) {
    const orv::xfer::ProtocolFacts* facts = orv::xfer::protocolFacts(protocol);
    return facts && facts->oneFilePerTransfer;
}

// The user picks the files to send unless the remote host decides (B+).
bool userPicksUploads(int16_t protocol) {
    const orv::xfer::ProtocolFacts* facts = orv::xfer::protocolFacts(protocol);
    return facts && !facts->hostDecides;
}

void addSelected(HWND dialog) {
    int16_t count = static_cast<int16_t>(SendDlgItemMessage(dialog, IdToUpload, LB_GETCOUNT, 0, 0));
    if (oneFilePerTransfer(orvlib::GETPROTOCOL(dialogControl)) && count > 0) return;
    char name[141];
    if (DlgDirSelect(dialog, name, IdFiles) || !*name) return;
    // Read whole, so that a path too long for a name is refused rather than cut.
    char path[1024] = {};
    GetDlgItemText(dialog, IdPath, path, sizeof path);
    // A root path ends in its separator already.
    std::string full = std::string(path) + (std::strcmp(path, "/") == 0 ? "" : "/") + name;
    if (full.size() > kMaxName) {
        MessageBeep(0);
        return;
    }
    for (int16_t i = 0; i < count; ++i)
        if (itemText(dialog, IdToUpload, i) == full) return;
    SendDlgItemMessage(dialog, IdToUpload, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(full.c_str()));
}

void removeSelected(HWND dialog) {
    int16_t at = static_cast<int16_t>(SendDlgItemMessage(dialog, IdToUpload, LB_GETCURSEL, 0, 0));
    if (at >= 0) SendDlgItemMessage(dialog, IdToUpload, LB_DELETESTRING, at, 0);
}

void changeDirectory(HWND dialog) {
    char place[141];
    if (DlgDirSelect(dialog, place, IdDirectories)) listDirectory(dialog, place);
}

// True when the dialog may close: the list held files and each went to UPLOAD.
bool uploadAll(HWND dialog) {
    int16_t count = static_cast<int16_t>(SendDlgItemMessage(dialog, IdToUpload, LB_GETCOUNT, 0, 0));
    if (count <= 0) return false;
    for (int16_t i = 0; i < count; ++i) {
        std::string name = itemText(dialog, IdToUpload, i);
        orvlib::UPLOAD(dialogControl, name.c_str());
    }
    return true;
}

void open(HWND dialog) {
    char dir[129] = {};
    orvlib::GETUPLOADDIR(dialogControl, dir);
    std::memcpy(app.uploadDir, dir, sizeof dir);
    // An upload directory that cannot be entered leaves the browser where it is.
    if (!listDirectory(dialog, app.uploadDir)) listDirectory(dialog, ".");
}

void reportStatus(HWND control) {
    orvlib::WAITUNTILTRANSFERISFINISHED(control);
    int16_t status = orvlib::GETTRANSFERSTATUS(control);
    if (status == -1 || status == 5 || status == 6) {
        if (app.soundsOn) {
            MessageBeep(0);
            orvlib::COMPAUSE(control, 200);
            MessageBeep(0);
        }
        MessageBox(mainWindow, "Upload Aborted.", "Orvane", MB_OK);
    } else if ((status == 0 || status == 7) && app.soundsOn) {
        MessageBeep(0);
    }
}

}  // namespace

BOOL UPFILESDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        dialogControl = static_cast<HWND>(lParam);
        open(dialog);
        return TRUE;
    case WM_COMMAND: {
        WORD notification = HIWORD(lParam);
        switch (wParam) {
        case IdAdd: addSelected(dialog); break;
        case IdRemove: removeSelected(dialog); break;
        case IdFiles:
            if (notification == LBN_DBLCLK) addSelected(dialog);
            break;
        case IdToUpload:
            if (notification == LBN_DBLCLK) removeSelected(dialog);
            break;
        case IdDirectories:
            if (notification == LBN_DBLCLK) changeDirectory(dialog);
            break;
        case IDOK:
            if (uploadAll(dialog)) EndDialog(dialog, IDOK);
            break;
        case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
        default: break;
        }
        return TRUE;
    }
    default: return FALSE;
    }
}

void uploadCommand(HWND control) {
    if (uploadRunning) return;
    uploadRunning = true;
    int16_t protocol = orvlib::GETPROTOCOL(control);
    if (userPicksUploads(protocol))
        DialogBoxParam(GetCurrentInstance(), "UPFILES", mainWindow, UPFILESDLGPROC, control);
    reportStatus(control);
    uploadRunning = false;
}

// The far side's rz asks for files: the dialog opens with Zmodem for this upload (the
// user's protocol comes back afterwards); Cancel tells the receiver to stop waiting.
void automaticUpload(HWND control) {
    automaticPending = false;
    if (uploadRunning) return;
    uploadRunning = true;
    int16_t protocol = orvlib::GETPROTOCOL(control);
    orvlib::SETPROTOCOL(control, orv::xfer::protoZmodem);
    if (DialogBoxParam(GetCurrentInstance(), "UPFILES", mainWindow, UPFILESDLGPROC, control) == IDOK)
        reportStatus(control);
    else orvlib::OUTPUTMODEM(control, kZmodemCancel);
    orvlib::SETPROTOCOL(control, protocol);
    uploadRunning = false;
}

void controlEvent(HWND window, int16_t code) {
    // Opened from the message queue rather than inside the receive loop that saw it.
    if (code != kEventZmodemReceiver || uploadRunning || automaticPending) return;
    automaticPending = true;
    PostMessage(window, WM_COMMAND, CmdAutomaticUpload, 0);
}

bool registerUploadDialog() { return RegisterDialogTemplate(&kUpload); }

// The Dialing dialog: places the call for the entries chosen in the Dial List, in
// passes with pauses before each redial, or for a number typed in. It applies each
// entry's line settings, emulation, duplex and protocol to the control before its
// dial. DIAL and COMPAUSE keep dispatching messages while they wait, so this
// dialog's timers and its Cancel run inside them; Cancel only sets the state below
// and talks to the modem, and the interrupted loop sees that state when the wait
// returns.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app_state.h"
#include "library.h"
#include "line_lists.h"
#include "phone_dialogs.h"
#include "phone_directory.h"

namespace {

constexpr int16_t kServiceEdit = 1001, kCountEdit = 1002, kNumberEdit = 1003, kScriptEdit = 1004, kAttemptEdit = 1005;
constexpr int16_t kStatusText = 1047, kDirectoryButton = 1049;
constexpr UINT kStartTimer = 1, kSecondTimer = 2;

// DIAL's results as this dialog treats them; anything else is a failed dial.
enum : int16_t { dialConnected = 0, dialNoCarrier = 1, dialNoDialTone = 2, dialBusy = 3 };

constexpr LONG kShown = WS_BORDER | ES_AUTOHSCROLL | ES_READONLY;
constexpr LONG kList = CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED;
const DlgItem kItems[] = {
    {"STATIC", -1, "Service", SS_LEFT, 8, 8, 56, 8},
    {"EDIT", kServiceEdit, "", kShown, 66, 6, 120, 12},
    {"STATIC", -1, "Phone Number", SS_LEFT, 8, 24, 56, 8},
    {"EDIT", kNumberEdit, "", WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 66, 22, 120, 12},
    {"COMBOBOX", kSpeedList, "", kList, 8, 42, 46, 80},
    {"COMBOBOX", kSettingsList, "", kList, 58, 42, 42, 70},
    {"COMBOBOX", kEmulationList, "", kList, 104, 42, 42, 60},
    {"COMBOBOX", kDuplexList, "", kList, 150, 42, 36, 40},
    {"COMBOBOX", kProtocolList, "", kList, 8, 60, 70, 80},
    {"STATIC", -1, "Script", SS_LEFT, 86, 62, 30, 8},
    {"EDIT", kScriptEdit, "", kShown, 118, 60, 68, 12},
    {"STATIC", -1, "Number of Attempts", SS_LEFT, 8, 80, 80, 8},
    {"EDIT", kAttemptEdit, "", kShown, 92, 78, 30, 12},
    {"STATIC", kStatusText, "Wait for Connect", SS_RIGHT, 8, 96, 80, 8},
    {"EDIT", kCountEdit, "", kShown, 92, 94, 30, 12},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON, 130, 78, 10, 10, DLG_HIDDEN},
    {"BUTTON", kDirectoryButton, "Button1", BS_PUSHBUTTON, 144, 78, 10, 10, DLG_HIDDEN},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 140, 92, 46, 14},
};
const DlgTemplate kTemplate{
    "CONNECT", "Dialing",        WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 30, 30, 194, 114, "Helv", 8,
    kItems,    std::size(kItems)};

// The dialog's state for its lifetime (one Dialing dialog runs at a time).
struct Dialing {
    HWND control = 0;
    int16_t waitCount = 0, pauseCount = 0;
    int16_t active = 1;     // 1 while dialing may go on; -1 after Cancel or a failed dial
    int16_t passIndex = 0;  // position in selectedEntries
    int16_t attempt = 0;    // shown in 1005: the attempt (manual) or pass (directory)
    int16_t passesLeft = 0;
    bool waiting = false;       // the second timer counts the wait down, else the pause
    bool startPending = false;  // directory dialing starts at the first tick of timer 1
    bool done = false;          // dialing has ended for good
    bool dialing = false;       // a dialing loop runs (Enter then starts no second one)
    char number[26] = {};
};
Dialing d;

void clearTerminal() { orvlib::TERMINALPRINTSTRING(d.control, "\f"); }

void showNumber(HWND dialog, int16_t id, int16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint16_t>(value)));
    SetDlgItemText(dialog, id, text);
}

void endDialing(HWND dialog) {
    KillTimer(dialog, kSecondTimer);
    app.dialRequested = app.editRequested = app.manualDial = 0;
    EndDialog(dialog, IDOK);
}

int16_t dialOnce(HWND dialog, const char* number) {
    orvlib::SETLOOKUPTIMEOUT(d.control, static_cast<int32_t>(app.waitForConnect) * 1000);
    clearTerminal();
    d.waitCount = app.waitForConnect;
    d.pauseCount = app.pauseBeforeRedial;
    d.waiting = true;
    SetDlgItemText(dialog, kStatusText, "Wait for Connect");
    showNumber(dialog, kCountEdit, d.waitCount);
    SetTimer(dialog, kSecondTimer, 1000, nullptr);
    return orvlib::DIAL(d.control, static_cast<const char*>(number));
}

void pauseBeforeRedial(HWND dialog) {
    d.waiting = false;
    SetTimer(dialog, kSecondTimer, 1000, nullptr);
    SetDlgItemText(dialog, kStatusText, "Pause before Redial");
    showNumber(dialog, kCountEdit, d.pauseCount);
    // In quarter seconds, so that Cancel is seen soon; once dialing may not go on,
    // each second left costs one quarter.
    for (int16_t second = 0; second < app.pauseBeforeRedial; ++second)
        for (int quarter = 0; quarter < 4; ++quarter) {
            orvlib::COMPAUSE(d.control, 250);
            if (d.active <= 0 || closingDown()) break;
        }
    if (d.active > 0) d.pauseCount = app.pauseBeforeRedial;
}

void beep() { MessageBeep(0); }

void cancel(HWND dialog);  // Cancel, also what a close of the program does

void showControlSettings(HWND dialog) {
    char settings[16] = {};
    orvlib::GETSETTINGS(d.control, settings);
    showLineSettings(dialog, settings);
}

void dialManually(HWND dialog) {
    GetDlgItemText(dialog, kNumberEdit, d.number, sizeof d.number);
    if (!d.number[0]) return;  // Enter on an empty number dials nothing
    d.dialing = true;
    app.scriptName[0] = 0;
    d.attempt = 0;
    for (;;) {
        ++d.attempt;
        showNumber(dialog, kAttemptEdit, d.attempt);
        int16_t result = dialOnce(dialog, d.number);
        if (closingDown()) return cancel(dialog);
        if (result == dialConnected) {
            if (app.soundsOn) {
                beep();
                orvlib::COMPAUSE(d.control, 250);
                beep();
            }
            d.done = true;
            break;
        }
        if (result == dialNoCarrier) {
            clearTerminal();
            break;
        }
        if (result == dialNoDialTone) break;
        if (result != dialBusy) {
            clearTerminal();
            d.active = -1;
            break;
        }
        if (d.attempt >= app.redialRetries) {
            clearTerminal();
            d.done = true;
            d.active = -1;
            break;
        }
        pauseBeforeRedial(dialog);
        if (closingDown()) return cancel(dialog);
        if (d.active <= 0) break;
    }
    d.dialing = false;
    endDialing(dialog);
}

// The entry's settings on the control and in the dialog. A stored text that is none
// of a list's items selects nothing and is not handed to the control.
bool applyEntry(HWND dialog, int16_t k) {
    std::string file;
    PhoneEntry e{};
    if (!loadDirectory(phoneFilePath(d.control, kPhoneFileName), &file) || !readEntry(file, k, &e)) return false;
    SetDlgItemText(dialog, kServiceEdit, fieldText(e.serviceName).c_str());
    orvlib::SETSETTINGS(d.control, fieldText(e.lineSettings).c_str());
    showControlSettings(dialog);
    int16_t at = selectText(dialog, kEmulationList, fieldText(e.emulation).c_str());
    if (at >= 0) orvlib::SETEMULATION(d.control, static_cast<int16_t>(at + 1));
    at = selectText(dialog, kDuplexList, fieldText(e.duplex).c_str());
    if (at >= 0) orvlib::SETECHO(d.control, at);
    at = selectText(dialog, kProtocolList, fieldText(e.protocol).c_str());
    if (at >= 0) orvlib::SETPROTOCOL(d.control, at);
    putField(app.scriptName, fieldText(e.script).c_str());
    SetDlgItemText(dialog, kScriptEdit, app.scriptName);
    putField(d.number, fieldText(e.phoneNumber).c_str());
    SetDlgItemText(dialog, kNumberEdit, d.number);
    return true;
}

void dialDirectory(HWND dialog) {
    KillTimer(dialog, kStartTimer);
    d.dialing = true;
    while (d.passesLeft > 0 && !d.done) {
        ++d.attempt;
        showNumber(dialog, kAttemptEdit, d.attempt);
        --d.passesLeft;
        for (d.passIndex = 0; d.passIndex < app.selectedCount && !d.done; ++d.passIndex) {
            int16_t k = static_cast<int16_t>(app.selectedEntries[d.passIndex] + 1);
            if (!applyEntry(dialog, k)) continue;  // an entry that cannot be read is not dialled
            bool lastEntry = d.passIndex == app.selectedCount - 1;
            int16_t result = dialOnce(dialog, d.number);
            if (closingDown()) return cancel(dialog);
            if (result == dialConnected) {
                if (app.soundsOn) beep();
                d.done = true;
            } else if (result == dialNoCarrier) {
                clearTerminal();
            } else if (result == dialBusy) {
                if (d.passesLeft == 0 && lastEntry) {
                    clearTerminal();
                    app.scriptName[0] = 0;
                    d.done = true;
                } else {
                    pauseBeforeRedial(dialog);
                    if (closingDown()) return cancel(dialog);
                }
            } else if (result != dialNoDialTone) {
                clearTerminal();
                d.active = -1;
            }
            if (d.done) {
                d.dialing = false;
                endDialing(dialog);
                return;
            }
        }
    }
    // Every pass used: the dialog stays with its last state until Cancel.
    d.dialing = false;
}

void tick(HWND dialog) {
    if (d.waiting && !d.startPending) {
        if (d.waitCount > 0) --d.waitCount;
        showNumber(dialog, kCountEdit, d.waitCount);
    } else if (!d.waiting && !d.startPending) {
        if (d.pauseCount > 0) --d.pauseCount;
        showNumber(dialog, kCountEdit, d.pauseCount);
    } else {
        d.startPending = false;
        SendMessage(dialog, WM_COMMAND, kDirectoryButton, 0);
    }
}

void cancel(HWND dialog) {
    KillTimer(dialog, kSecondTimer);
    KillTimer(dialog, kStartTimer);
    app.scriptName[0] = 0;
    d.passesLeft = -1;
    d.done = true;
    d.passIndex = app.selectedCount;
    // A modem-response wait already running keeps its deadline; clearing the busy
    // flag is what ends it.
    for (int tries = 0; tries < 4 && orvlib::GETLOOKUPTIMEOUT(d.control) > 11; ++tries)
        orvlib::SETLOOKUPTIMEOUT(d.control, 10);
    orvlib::SETREDIALBUSY(d.control, 0);
    d.active = -1;
    orvlib::OUTPUT(d.control, "AT\r", 3);
    orvlib::COMPAUSE(d.control, 500);
    clearTerminal();
    app.dialRequested = app.editRequested = app.manualDial = 0;
    // Bounded: a look-up that never ends must not hold the dialog for ever.
    for (int waits = 0; waits < 2000 && orvlib::GETREDIALBUSY(d.control); ++waits) orvlib::COMPAUSE(d.control, 5);
    EndDialog(dialog, IDCANCEL);
}

void open(HWND dialog, HWND control) {
    d = Dialing{};
    d.control = control;
    fillLineLists(dialog);
    d.passesLeft = app.redialRetries;
    orvlib::SETPORTOPEN(control, 1);
    if (app.manualDial) {
        showControlSettings(dialog);
        SendDlgItemMessage(dialog, kEmulationList, CB_SETCURSEL, static_cast<WPARAM>(orvlib::GETEMULATION(control) - 1),
                           0);
        SendDlgItemMessage(dialog, kDuplexList, CB_SETCURSEL, static_cast<WPARAM>(orvlib::GETECHO(control)), 0);
        SendDlgItemMessage(dialog, kProtocolList, CB_SETCURSEL, static_cast<WPARAM>(orvlib::GETPROTOCOL(control)), 0);
        SetDlgItemText(dialog, kServiceEdit, "Manual Dial");
        SetFocus(GetDlgItem(dialog, kNumberEdit));
        return;
    }
    d.startPending = true;
    SetTimer(dialog, kStartTimer, 500, nullptr);
}

}  // namespace

BOOL CONNECTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: open(dialog, static_cast<HWND>(lParam)); return FALSE;
    case WM_TIMER: tick(dialog); return TRUE;
    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
            if (app.manualDial && !d.dialing && !d.done) dialManually(dialog);
            break;
        case kDirectoryButton:
            if (!d.dialing && !d.done) dialDirectory(dialog);
            break;
        case IDCANCEL: cancel(dialog); break;
        default: break;
        }
        return TRUE;
    default: return FALSE;
    }
}

bool registerDialingDialog() { return RegisterDialogTemplate(&kTemplate) != 0; }

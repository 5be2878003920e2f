// The Communications Settings dialog: port, line, handshaking, the dialling times,
// tone or pulse, the modem and its custom initialisation. OK closes the port, applies
// everything and reopens it; when the port or the modem still fails, the dialog stays
// open and says why, with the new values already applied.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "app_state.h"
#include "settings_dialog.h"
#include "library.h"
#include "orvplat/comm.h"
#include "line_lists.h"

namespace {

// IdTone and IdPulse are the two ends of the range given to CheckRadioButton, so no other control
// may have an id between them.
enum : int16_t {
    IdWaitForConnect = 1001,
    IdRetries = 1002,
    IdPause = 1003,
    IdModemInit = 1004,
    IdPort = 1005,
    IdLineSettings = 1006,
    IdSpeed = 1007,
    IdHandshaking = 1008,
    IdTone = 1021,
    IdPulse = 1022,
    IdModems = 1034,
    IdProblem = 1099
};

constexpr LONG kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr LONG kDropDown = CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL;
const DlgItem kItems[] = {
    {"STATIC", -1, "&Port:", SS_LEFT, 6, 8, 52, 8},
    {"COMBOBOX", IdPort, "", kDropDown, 62, 6, 160, 70},
    {"STATIC", -1, "S&peed:", SS_LEFT, 6, 24, 52, 8},
    {"COMBOBOX", IdSpeed, "", kDropDown, 62, 22, 60, 90},
    {"STATIC", -1, "&Settings:", SS_LEFT, 6, 40, 52, 8},
    {"COMBOBOX", IdLineSettings, "", kDropDown, 62, 38, 60, 70},
    {"STATIC", -1, "&Handshaking:", SS_LEFT, 6, 56, 52, 8},
    {"COMBOBOX", IdHandshaking, "", kDropDown, 62, 54, 60, 60},
    {"STATIC", -1, "Wait for Connect:", SS_LEFT, 6, 76, 76, 8},
    {"EDIT", IdWaitForConnect, "", kEdit, 86, 74, 32, 12},
    {"STATIC", -1, "Pause before Redial:", SS_LEFT, 6, 92, 76, 8},
    {"EDIT", IdPause, "", kEdit, 86, 90, 32, 12},
    {"STATIC", -1, "Number of Attempts:", SS_LEFT, 6, 108, 76, 8},
    {"EDIT", IdRetries, "", kEdit, 86, 106, 32, 12},
    {"BUTTON", -1, "Dial", BS_GROUPBOX, 132, 70, 90, 50},
    {"BUTTON", IdTone, "Tone", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 140, 84, 60, 10},
    {"BUTTON", IdPulse, "Pulse", BS_AUTORADIOBUTTON, 140, 100, 60, 10},
    {"STATIC", -1, "Modems", SS_LEFT, 232, 8, 120, 8},
    {"LISTBOX", IdModems, "", LBS_NOTIFY | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 232, 18, 130, 102},
    {"STATIC", -1, "Custom Modem Init. string", SS_LEFT, 6, 128, 150, 8},
    {"EDIT", IdModemInit, "", kEdit, 6, 138, 216, 12},
    {"STATIC", IdProblem, "", SS_LEFT | SS_NOPREFIX, 6, 156, 356, 16},
    {"BUTTON", IDOK, "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 242, 136, 54, 14},
    {"BUTTON", IDCANCEL, "&Cancel", BS_PUSHBUTTON | WS_TABSTOP, 306, 136, 54, 14},
};
const DlgTemplate kSettings{
    "SETTINGS", "Communications Settings", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 368, 176, "Helv", 8,
    kItems,     std::size(kItems)};

// Why the dialog opened at start, shown until the user acts.
std::string startProblem;

// Item i stands for port i + 1, and both open and applyAndReopen convert by position. The list
// must therefore stay unsorted and hold every port from 1 without a gap.
void fillPorts(HWND dialog) {
    for (size_t i = 0; i < kPortChoices.count; ++i) {
        char what[96], item[128];
        DescribeCommPort(static_cast<int16_t>(i + 1), what, sizeof what);
        std::snprintf(item, sizeof item, "%s - %s", kPortChoices.items[i], what);
        SendDlgItemMessage(dialog, IdPort, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
}

// The longest int16_t text, "-32768", takes 7 bytes with its terminator, so the buffer suffices
// for any value.
void showNumber(HWND dialog, int16_t id, int16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemText(dialog, id, text);
}

// Shows the control's live settings and the app's dialling values. The lists are filled before
// anything is selected in them; a live value that is not among the items leaves its list without a
// selection, which applyAndReopen takes as "keep".
void open(HWND dialog, HWND control) {
    fillPorts(dialog);
    fillList(dialog, IdLineSettings, kLineSettingsChoices);
    fillList(dialog, IdSpeed, kSpeedChoices);
    fillList(dialog, IdHandshaking, kHandshakingChoices);
    // Port 3 selects item 2. A port of 0 would give -1, which clears the selection.
    SendDlgItemMessage(dialog, IdPort, CB_SETCURSEL, static_cast<WPARAM>(orvlib::GETPORT(control) - 1), 0);
    orvlib::FILLLISTWITHMODEMNAMES(control, GetDlgItem(dialog, IdModems));
    char settings[16] = {};
    orvlib::GETSETTINGS(control, settings);
    // Only the first comma separates the two lists' parts: "2400,n,8,1" becomes "2400" and
    // "n,8,1".
    char* comma = std::strchr(settings, ',');
    if (comma) *comma = 0;
    selectText(dialog, IdSpeed, settings);
    selectText(dialog, IdLineSettings, comma ? comma + 1 : "");
    SendDlgItemMessage(dialog, IdHandshaking, CB_SETCURSEL, static_cast<WPARAM>(orvlib::GETHANDSHAKING(control)), 0);
    showNumber(dialog, IdWaitForConnect, app.waitForConnect);
    showNumber(dialog, IdPause, app.pauseBeforeRedial);
    showNumber(dialog, IdRetries, app.redialRetries);
    // Limits typing to 32 characters, which with the terminator fill app.modemInit exactly, so
    // nothing typed is cut when it is read back.
    SendDlgItemMessage(dialog, IdModemInit, EM_LIMITTEXT, sizeof app.modemInit - 1, 0);
    SetDlgItemText(dialog, IdModemInit, app.modemInit);
    CheckRadioButton(dialog, IdTone, IdPulse, orvlib::GETDIALMODE(control) ? IdPulse : IdTone);
    SetDlgItemText(dialog, IdProblem, startProblem.c_str());
    // Shown once: without this, a later opening would repeat a reason that may no longer hold.
    startProblem.clear();
}

// A number of an edit within its bounds, else its fall-back; text that is not an
// unsigned number reads as 0.
int16_t boundedNumber(HWND dialog, int16_t id, unsigned low, unsigned high, int16_t fallback) {
    UINT n = GetDlgItemInt(dialog, id, nullptr, FALSE);
    return n >= low && n <= high ? static_cast<int16_t>(n) : fallback;
}

// The line settings from the two lists; a list without a selection (the live value
// was not one of its items) keeps that part of the live settings.
void applyLineSettings(HWND dialog, HWND control) {
    // The live settings are read before they are replaced, as the source for whichever part has no
    // selection.
    char live[16] = {};
    orvlib::GETSETTINGS(control, live);
    char* liveRest = std::strchr(live, ',');
    if (liveRest) *liveRest++ = 0;
    char speed[16], rest[16], settings[40];
    selectedText(dialog, IdSpeed, speed, sizeof speed);
    selectedText(dialog, IdLineSettings, rest, sizeof rest);
    // With live settings "2400,n,8,1", speed "9600" chosen and no format selected, the result is
    // "9600,n,8,1". Two parts of up to 15 characters, the comma and the terminator need 32 of the
    // 40 bytes.
    std::snprintf(settings, sizeof settings, "%s,%s", *speed ? speed : live, *rest ? rest : (liveRest ? liveRest : ""));
    orvlib::SETSETTINGS(control, static_cast<const char*>(settings));
}

// Stores the position in the modem list, not the item data that LOADMODEMOPTIONS gets, so the
// saved number depends on the list's order. A failed write is reported but does not stop the rest
// from being applied.
void writeModemType(int16_t item) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", item);
    if (!WritePrivateProfileString("Modem", "Type", text, app.iniFileName)) reportSettingsError();
}

// True when the port is open and the modem answered (or a custom initialisation was
// sent); otherwise the reason is shown and the dialog stays.
bool applyAndReopen(HWND dialog, HWND control) {
    SetDlgItemText(dialog, IdProblem, "");
    // Closed first, so that the port number and line settings change while no port is open and the
    // reopening below takes them up.
    if (orvlib::GETPORTOPEN(control)) orvlib::SETPORTOPEN(control, 0);
    int16_t modem = selectedItem(dialog, IdModems);
    if (modem >= 0) {
        // The item data identifies the modem to the library; the position in the list serves only
        // to find it and to be saved.
        orvlib::LOADMODEMOPTIONS(control,
                                 static_cast<int16_t>(SendDlgItemMessage(dialog, IdModems, LB_GETITEMDATA, modem, 0)));
        writeModemType(modem);
    }
    if (int16_t port = selectedItem(dialog, IdPort); port >= 0)
        orvlib::SETPORT(control, static_cast<int16_t>(port + 1));
    applyLineSettings(dialog, control);
    if (int16_t handshaking = selectedItem(dialog, IdHandshaking); handshaking >= 0)
        orvlib::SETHANDSHAKING(control, handshaking);
    // Same meaning as in open: non-zero is pulse, 0 is tone.
    orvlib::SETDIALMODE(control, IsDlgButtonChecked(dialog, IdPulse) ? 1 : 0);
    app.waitForConnect = boundedNumber(dialog, IdWaitForConnect, 10, 999, 60);
    app.pauseBeforeRedial = boundedNumber(dialog, IdPause, 1, 999, 10);
    app.redialRetries = boundedNumber(dialog, IdRetries, 1, 999, 10);
    GetDlgItemText(dialog, IdModemInit, app.modemInit, sizeof app.modemInit);
    // Read back from the control instead of the list, so that it is right even when no port was
    // selected. It also names the port in both messages.
    int16_t port = orvlib::GETPORT(control);
    // The argument is the port number to open, where 0 closes. Whether it worked is asked with
    // GETPORTOPEN afterwards.
    if (!orvlib::GETPORTOPEN(control)) orvlib::SETPORTOPEN(control, port);
    char problem[300];
    if (!orvlib::GETPORTOPEN(control)) {
        // Nothing can be sent to a modem on a port that did not open.
        std::snprintf(problem, sizeof problem, "COM%d could not be opened: %s.", port, CommOpenErrorText());
        SetDlgItemText(dialog, IdProblem, problem);
        return false;
    }
    // Fewer than 3 characters count as no custom string: "AT" alone still leads to INITMODEM,
    // while "ATZ" is sent as it is and INITMODEM is skipped.
    if (std::strlen(app.modemInit) >= 3) {
        orvlib::OUTPUTMODEM(control, static_cast<const char*>(app.modemInit));
        orvlib::OUTPUTMODEM(control, "^M");
        return true;
    }
    if (orvlib::INITMODEM(control)) return true;
    std::snprintf(problem, sizeof problem, "The modem on COM%d did not answer its initialisation.", port);
    SetDlgItemText(dialog, IdProblem, problem);
    return false;
}

}  // namespace

// The message handling is shared with other settings dialogs; this one supplies open for the start
// and applyAndReopen for OK, whose result decides whether the dialog may close.
BOOL SETTINGSDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return settingsDialogProc<open, applyAndReopen>(dialog, message, wParam, lParam);
}

// The reason travels in startProblem because the dialog's one parameter already carries the
// control. It has to be set before DialogBoxParam, which runs open before it returns.
void openCommSettings(HWND owner, HWND control, const char* problem) {
    startProblem = problem ? problem : "";
    DialogBoxParam(GetCurrentInstance(), "SETTINGS", owner, SETTINGSDLGPROC, control);
    // Covers a dialog that could not be created: open never ran then, and the reason would
    // otherwise turn up at a later opening.
    startProblem.clear();
}

// Has to succeed before openCommSettings is used, which finds the template by the name "SETTINGS".
bool registerCommSettingsDialog() { return RegisterDialogTemplate(&kSettings); }

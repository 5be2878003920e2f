// The Terminal Setup dialog: emulation, colour filter, capture mode, the screen's
// size, scroll-back and three switches. Numbers outside their bounds take their
// fall-backs.
#include <cstdio>
#include <iterator>

#include "app_state.h"
#include "settings_dialog.h"
#include "library.h"

namespace {

enum : int16_t {
    IdRows = 1001,
    IdScrollBack = 1002,
    IdColumns = 1003,
    IdAutoScroll = 1022,
    IdBackspace = 1032,
    IdLocalEcho = 1033
};

// Each radio group: its buttons and the value each stands for.
struct RadioButton {
    int16_t id, value;
};
struct RadioGroup {
    const RadioButton* buttons;
    size_t count;
};
// The fifth emulation, Xterm, is this program's own beside the four.
constexpr RadioButton kTypeButtons[] = {{21, 1}, {22, 2}, {23, 3}, {24, 4}, {20, 5}};
constexpr RadioButton kColorButtons[] = {{25, 0}, {26, 1}, {27, 2}};
constexpr RadioButton kCaptureButtons[] = {{30, 0}, {31, 1}, {32, 2}};
constexpr RadioGroup kType{kTypeButtons, std::size(kTypeButtons)}, kColor{kColorButtons, std::size(kColorButtons)},
    kCapture{kCaptureButtons, std::size(kCaptureButtons)};

constexpr LONG kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr LONG kFirstRadio = BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP;
const DlgItem kItems[] = {
    {"BUTTON", -1, "Type", BS_GROUPBOX, 6, 4, 70, 86},
    {"BUTTON", 21, "TTY", kFirstRadio, 12, 16, 58, 10},
    {"BUTTON", 22, "ANSI", BS_AUTORADIOBUTTON, 12, 28, 58, 10},
    {"BUTTON", 23, "VT 52", BS_AUTORADIOBUTTON, 12, 40, 58, 10},
    {"BUTTON", 24, "VT 100", BS_AUTORADIOBUTTON, 12, 52, 58, 10},
    {"BUTTON", 20, "Xterm", BS_AUTORADIOBUTTON, 12, 64, 58, 10},
    {"BUTTON", -1, "Color", BS_GROUPBOX, 82, 4, 84, 52},
    {"BUTTON", 25, "Full Color", kFirstRadio, 88, 16, 74, 10},
    {"BUTTON", 26, "Black && White", BS_AUTORADIOBUTTON, 88, 28, 74, 10},
    {"BUTTON", 27, "Gray Shades", BS_AUTORADIOBUTTON, 88, 40, 74, 10},
    {"BUTTON", -1, "Capture", BS_GROUPBOX, 172, 4, 70, 52},
    {"BUTTON", 30, "Standard", kFirstRadio, 178, 16, 60, 10},
    {"BUTTON", 31, "Binary", BS_AUTORADIOBUTTON, 178, 28, 60, 10},
    {"BUTTON", 32, "Visible", BS_AUTORADIOBUTTON, 178, 40, 60, 10},
    {"BUTTON", -1, "Size", BS_GROUPBOX, 82, 60, 160, 30},
    {"STATIC", -1, "Rows", SS_LEFT, 88, 74, 24, 8},
    {"EDIT", IdRows, "", kEdit, 114, 72, 30, 12},
    {"STATIC", -1, "Columns", SS_LEFT, 156, 74, 36, 8},
    {"EDIT", IdColumns, "", kEdit, 194, 72, 30, 12},
    {"BUTTON", IdAutoScroll, "Auto Scrolling", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 12, 98, 80, 10},
    {"BUTTON", IdBackspace, "Backspace", BS_AUTOCHECKBOX | WS_TABSTOP, 12, 110, 80, 10},
    {"BUTTON", IdLocalEcho, "Local Echo", BS_AUTOCHECKBOX | WS_TABSTOP, 12, 122, 80, 10},
    {"STATIC", -1, "Scroll back", SS_LEFT, 104, 100, 46, 8},
    {"EDIT", IdScrollBack, "", kEdit, 152, 98, 36, 12},
    {"BUTTON", IDOK, "&OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 128, 118, 54, 14},
    {"BUTTON", IDCANCEL, "&Cancel", BS_PUSHBUTTON | WS_TABSTOP, 188, 118, 54, 14},
};
const DlgTemplate kTerminal{
    "SET-TERM", "Terminal Setup", WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 30, 30, 248, 138, "Helv", 8,
    kItems,     std::size(kItems)};

// A value without a button leaves the whole group unmarked.
void markValue(HWND dialog, const RadioGroup& g, int16_t value) {
    for (size_t i = 0; i < g.count; ++i)
        CheckDlgButton(dialog, g.buttons[i].id, g.buttons[i].value == value ? BST_CHECKED : BST_UNCHECKED);
}

// The marked button's value, or -1 when none of the group is marked.
int16_t markedValue(HWND dialog, const RadioGroup& g) {
    for (size_t i = 0; i < g.count; ++i)
        if (IsDlgButtonChecked(dialog, g.buttons[i].id)) return g.buttons[i].value;
    return -1;
}

void showNumber(HWND dialog, int16_t id, int16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemText(dialog, id, text);
}

int16_t boundedNumber(HWND dialog, int16_t id, unsigned low, unsigned high, int16_t fallback) {
    UINT n = GetDlgItemInt(dialog, id, nullptr, FALSE);
    return n >= low && n <= high ? static_cast<int16_t>(n) : fallback;
}

void open(HWND dialog, HWND control) {
    markValue(dialog, kType, orvlib::GETEMULATION(control));
    markValue(dialog, kColor, orvlib::GETCOLORFILTER(control));
    markValue(dialog, kCapture, orvlib::GETCAPTUREMODE(control));
    CheckDlgButton(dialog, IdAutoScroll, orvlib::GETAUTOSCROLL(control) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IdBackspace, orvlib::GETBACKSPACE(control) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IdLocalEcho, orvlib::GETECHO(control) ? BST_CHECKED : BST_UNCHECKED);
    showNumber(dialog, IdRows, orvlib::GETROWS(control));
    showNumber(dialog, IdColumns, orvlib::GETCOLUMNS(control));
    showNumber(dialog, IdScrollBack, orvlib::GETSCROLLROWS(control));
}

bool apply(HWND dialog, HWND control) {
    // A group opened on a value it has no button for keeps the control's value.
    if (int16_t v = markedValue(dialog, kType); v >= 0) orvlib::SETEMULATION(control, v);
    if (int16_t v = markedValue(dialog, kColor); v >= 0) orvlib::SETCOLORFILTER(control, v);
    if (int16_t v = markedValue(dialog, kCapture); v >= 0) orvlib::SETCAPTUREMODE(control, v);
    orvlib::SETAUTOSCROLL(control, IsDlgButtonChecked(dialog, IdAutoScroll) ? 3 : 0);
    orvlib::SETBACKSPACE(control, static_cast<int16_t>(IsDlgButtonChecked(dialog, IdBackspace) ? 1 : 0));
    orvlib::SETECHO(control, static_cast<int16_t>(IsDlgButtonChecked(dialog, IdLocalEcho) ? 1 : 0));
    orvlib::SETROWS(control, boundedNumber(dialog, IdRows, 1, 49, 25));
    orvlib::SETCOLUMNS(control, boundedNumber(dialog, IdColumns, 1, 132, 80));
    orvlib::SETSCROLLROWS(control, boundedNumber(dialog, IdScrollBack, 1, 998, 0));
    return true;
}

}  // namespace

BOOL SETTERMDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return settingsDialogProc<open, apply>(dialog, message, wParam, lParam);
}

bool registerTerminalSetupDialog() { return RegisterDialogTemplate(&kTerminal); }

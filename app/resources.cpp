// The program's resources: the menu "MAIN" and the dialogs "FKEYS" and "ABOUT".
// Each dialog's template lies beside its procedure, and registers itself here.
#include <iterator>

#include "app_state.h"

namespace {

const MenuItemTemplate kMainItems[] = {
    {MF_STRING, CmdExit, "E&xit"},
    {MF_POPUP, 0, "&File"},
    {MF_STRING, CmdCaptureOn, "&Capture On"},
    {MF_STRING, CmdCaptureOff, "C&apture Off "},
    {MF_STRING, CmdScreenDump, "Screen &Dump"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_CHECKED, CmdSaveOnExit, "&Save on Exit"},
    {MF_STRING | MF_CHECKED | MF_END, CmdSounds, "S&ounds"},
    {MF_POPUP, 0, "&Setup"},
    {MF_STRING, CmdModem, "&Modem"},
    {MF_STRING, CmdTerminal, "&Terminal"},
    {MF_STRING, CmdProtocols, "&Protocols"},
    {MF_STRING, CmdFKeys, "F &Keys"},
    {MF_STRING | MF_END, CmdFont, "&Font..."},
    {MF_STRING, CmdUpload, "&UL"},
    {MF_STRING, CmdDownload, "D&L"},
    {MF_POPUP, 0, "&Edit"},
    {MF_STRING, CmdCopy, "&Copy"},
    {MF_STRING | MF_END, CmdPaste, "&Paste"},
    {MF_STRING, CmdDial, "&Dial"},
    {MF_STRING, CmdClearScreen, "&Clear Screen"},
    {MF_STRING, CmdHangUp, "&Hang Up"},
    {MF_STRING, CmdScript, "Sc&ript"},
    {MF_POPUP | MF_END, 0, "Hel&p"},
    {MF_STRING, CmdHelpDoc, "&Help Doc"},
    {MF_STRING | MF_END, CmdAbout, "&About"},
};
const MenuTemplate kMain{"MAIN", kMainItems, std::size(kMainItems)};

constexpr LONG kEdit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
const DlgItem kFKeysItems[] = {
    {"STATIC", -1, "F1", SS_RIGHT, 4, 8, 12, 8},
    {"EDIT", 1001, "", kEdit, 20, 6, 200, 12},
    {"STATIC", -1, "F2", SS_RIGHT, 4, 24, 12, 8},
    {"EDIT", 1003, "", kEdit, 20, 22, 200, 12},
    {"STATIC", -1, "F3", SS_RIGHT, 4, 40, 12, 8},
    {"EDIT", 1002, "", kEdit, 20, 38, 200, 12},
    {"STATIC", -1, "F4", SS_RIGHT, 4, 56, 12, 8},
    {"EDIT", 1004, "", kEdit, 20, 54, 200, 12},
    {"STATIC", -1, "F5", SS_RIGHT, 4, 72, 12, 8},
    {"EDIT", 1005, "", kEdit, 20, 70, 200, 12},
    {"STATIC", -1, "F6", SS_RIGHT, 4, 88, 12, 8},
    {"EDIT", 1006, "", kEdit, 20, 86, 200, 12},
    {"STATIC", -1, "F7", SS_RIGHT, 4, 104, 12, 8},
    {"EDIT", 1007, "", kEdit, 20, 102, 200, 12},
    {"STATIC", -1, "F8", SS_RIGHT, 4, 120, 12, 8},
    {"EDIT", 1008, "", kEdit, 20, 118, 200, 12},
    {"STATIC", -1, "F9", SS_RIGHT, 4, 136, 12, 8},
    {"EDIT", 1009, "", kEdit, 20, 134, 200, 12},
    {"STATIC", -1, "^[ = \"ESC\"   ^M = \"Enter\"  ~ = 1 Second Pause", SS_LEFT | SS_NOPREFIX, 20, 152, 200, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 166, 45, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 130, 166, 45, 14},
};
const DlgTemplate kFKeys{
    "FKEYS",     "Function Keys",       WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 228, 186, "Helv", 8,
    kFKeysItems, std::size(kFKeysItems)};

const DlgItem kAboutItems[] = {
    {"STATIC", -1, "110", SS_ICON, 8, 8, 16, 16},
    {"STATIC", 1051, "Orvane v%2d.%d %c", SS_LEFT | SS_NOPREFIX, 34, 8, 130, 8},
    {"STATIC", 1050, "%s v.%d.%d", SS_LEFT | SS_NOPREFIX, 34, 22, 130, 8},
    {"STATIC", 1052, "%s Mode", SS_LEFT | SS_NOPREFIX, 34, 34, 130, 8},
    {"STATIC", -1, "Memory:", SS_LEFT, 34, 48, 70, 8},
    {"STATIC", 1053, "%lu KB Free", SS_LEFT | SS_NOPREFIX, 104, 48, 70, 8},
    {"STATIC", -1, "System Resources:", SS_LEFT, 34, 60, 70, 8},
    {"STATIC", 1054, "%d%%", SS_LEFT | SS_NOPREFIX, 104, 60, 70, 8},
    {"STATIC", -1, "Files:", SS_LEFT, 34, 74, 70, 8},
    {"STATIC", 1055, "%s", SS_LEFT | SS_NOPREFIX, 34, 84, 240, 8},
    {"STATIC", -1, "Settings:", SS_LEFT, 34, 96, 70, 8},
    {"STATIC", 1056, "%s", SS_LEFT | SS_NOPREFIX, 34, 106, 240, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 125, 122, 45, 14},
};
const DlgTemplate kAbout{
    "ABOUT",     "About Orvane",        WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 30, 30, 284, 142, "Helv", 8,
    kAboutItems, std::size(kAboutItems)};

}  // namespace

bool registerResources() {
    if (!registerScriptDialog()) return false;
    return RegisterMenuTemplate(&kMain) && RegisterDialogTemplate(&kFKeys) && RegisterDialogTemplate(&kAbout) &&
           registerDialListDialog() && registerBbsEditorDialog() && registerDialingDialog() &&
           registerCommSettingsDialog() && registerTerminalSetupDialog() && registerProtocolsDialog() &&
           registerUploadDialog();
}

// orvdialogs: a small program on the runtime with a modal dialog of every control
// class, a modeless dialog, a menu with check marks and accelerators, a message box
// and both file dialogs. Tests work it through the script driver (ORVANE_DRIVE) on
// both backends and compare what it prints.
#include <cstdio>
#include <cstring>
#include <string>

#include "orvplat/win.h"

namespace {

enum : UINT {
    CmdEveryControl = 100,
    CmdModeless = 101,
    CmdQuestion = 102,
    CmdOpen = 103,
    CmdSave = 104,
    CmdFont = 105,
    CmdSaveOnExit = 40039,
    CmdSounds = 40047,
    CmdExit = 40006
};

const MenuItemTemplate kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING | MF_CHECKED, CmdSaveOnExit, "&Save on Exit"},
    {MF_STRING | MF_CHECKED, CmdSounds, "S&ounds\tCtrl+S"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, CmdExit, "E&xit"},
    {MF_POPUP, 0, "&Dialogs"},
    {MF_STRING, CmdEveryControl, "&Every control...\tF2"},
    {MF_STRING, CmdModeless, "&Modeless..."},
    {MF_STRING, CmdQuestion, "&Question..."},
    {MF_STRING, CmdOpen, "&Open..."},
    {MF_STRING, CmdSave, "Save &As..."},
    {MF_STRING | MF_END, CmdFont, "&Font..."},
    {MF_STRING | MF_GRAYED | MF_END, 106, "&Grey"},
};
const MenuTemplate kMenu{"MAIN", kMenuItems, std::size(kMenuItems)};
const ACCEL kAccels[] = {{FVIRTKEY | FCONTROL, 'S', CmdSounds}, {FVIRTKEY, VK_F2, CmdEveryControl}};
const AccelTemplate kAccelTable{"MAIN", kAccels, std::size(kAccels)};

const DlgItem kAllItems[] = {
    {"STATIC", -1, "&Name:", SS_LEFT, 5, 7, 40, 8},
    {"EDIT", 101, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 50, 5, 110, 12},
    {"BUTTON", -1, "Type", BS_GROUPBOX, 5, 20, 155, 32},
    {"BUTTON", 21, "&TTY", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 31, 40, 10},
    {"BUTTON", 22, "&ANSI", BS_AUTORADIOBUTTON, 55, 31, 40, 10},
    {"BUTTON", 23, "VT&52", BS_AUTORADIOBUTTON, 100, 31, 40, 10},
    {"BUTTON", 33, "&Echo", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 56, 60, 10},
    {"BUTTON", 34, "&Backspace", BS_CHECKBOX | WS_TABSTOP, 80, 56, 70, 10},
    {"STATIC", -1, "Protocol:", SS_LEFT, 5, 70, 60, 8},
    {"LISTBOX", 40, "", LBS_NOTIFY | WS_TABSTOP | WS_BORDER | WS_VSCROLL, 5, 80, 75, 40},
    {"STATIC", -1, "Port:", SS_LEFT, 85, 70, 60, 8},
    {"COMBOBOX", 41, "", CBS_DROPDOWNLIST | WS_TABSTOP, 85, 80, 75, 50},
    {"STATIC", 44, "Speed", SS_RIGHT, 85, 97, 30, 8},
    {"COMBOBOX", 45, "", CBS_DROPDOWN | WS_TABSTOP, 120, 95, 40, 50},
    {"SCROLLBAR", 42, "", SBS_HORZ, 5, 124, 120, 9},
    {"STATIC", 43, "", SS_OWNERDRAW, 130, 124, 30, 9},
    {"STATIC", -1, "", SS_BLACKFRAME, 5, 136, 155, 1},
    {"STATIC", -1, "", SS_ICON, 5, 140, 16, 16},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 60, 142, 45, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 115, 142, 45, 14},
};
const DlgTemplate kAll{
    "ALL",     "Every control",     WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 165, 160, "Helv", 8,
    kAllItems, std::size(kAllItems)};

const DlgItem kModelessItems[] = {
    {"STATIC", -1, "&Text:", SS_LEFT, 5, 7, 30, 8},
    {"EDIT", 201, "", WS_TABSTOP | WS_BORDER, 40, 5, 90, 12},
    {"BUTTON", 202, "&Apply", BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 24, 45, 14},
    {"BUTTON", IDCANCEL, "&Close", BS_PUSHBUTTON | WS_TABSTOP, 80, 24, 45, 14},
};
const DlgTemplate kModeless{"NOTE",
                            "Modeless",
                            WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                            40,
                            40,
                            135,
                            42,
                            "Helv",
                            8,
                            kModelessItems,
                            std::size(kModelessItems)};

HWND mainWindow = 0, modeless = 0;
HMENU menu = 0;

void say(const std::string& text) {
    std::printf("app: %s\n", text.c_str());
    std::fflush(stdout);
}

std::string itemText(HWND d, int16_t id) {
    char buf[128];
    GetDlgItemText(d, id, buf, sizeof buf);
    return buf;
}

BOOL everyControlProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        SendDlgItemMessage(d, 101, EM_LIMITTEXT, 20, 0);
        for (const char* p : {"Xmodem", "Ymodem", "Zmodem", "Kermit"})
            SendDlgItemMessage(d, 40, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
        for (const char* p : {"COM1", "COM2", "COM3"})
            SendDlgItemMessage(d, 41, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
        for (const char* p : {"2400", "9600"}) SendDlgItemMessage(d, 45, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
        SendDlgItemMessage(d, 40, LB_SETCURSEL, 2, 0);
        SendDlgItemMessage(d, 41, CB_SETCURSEL, 0, 0);
        SendDlgItemMessage(d, 45, CB_SETCURSEL, 1, 0);
        CheckRadioButton(d, 21, 23, 21);
        SetScrollRange(GetDlgItem(d, 42), SB_CTL, 0, 10, FALSE);
        SetScrollPos(GetDlgItem(d, 42), SB_CTL, 3, FALSE);
        RECT ok{}, dialog{};
        GetWindowRect(GetDlgItem(d, IDOK), &ok);
        GetWindowRect(d, &dialog);
        std::fprintf(stderr, "orvdialogs: OK at %d %d\n", (ok.left + ok.right) / 2 - dialog.left,
                     (ok.top + ok.bottom) / 2 - dialog.top);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 127));
        RECT r = dis->rcItem;
        r.right = static_cast<int16_t>(r.right * GetScrollPos(GetDlgItem(d, 42), SB_CTL) / 10);
        FillRect(dis->hDC, &r, blue);
        DeleteObject(blue);
        return TRUE;
    }
    case WM_HSCROLL: {
        HWND bar = HIWORD(lParam);
        int16_t pos = GetScrollPos(bar, SB_CTL);
        if (wParam == SB_LINEDOWN || wParam == SB_PAGEDOWN) ++pos;
        if (wParam == SB_LINEUP || wParam == SB_PAGEUP) --pos;
        if (wParam == SB_THUMBPOSITION) pos = static_cast<int16_t>(LOWORD(lParam));
        SetScrollPos(bar, SB_CTL, pos, TRUE);
        InvalidateRect(GetDlgItem(d, 43), nullptr, FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        if (wParam == 40 && HIWORD(lParam) == LBN_DBLCLK) {
            char item[32] = "";
            LRESULT sel = SendDlgItemMessage(d, 40, LB_GETCURSEL, 0, 0);
            if (sel >= 0)
                SendDlgItemMessage(d, 40, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(item));
            say(std::string("double click on ") + item);
        }
        if (wParam == 34 && HIWORD(lParam) == BN_CLICKED) CheckDlgButton(d, 34, !IsDlgButtonChecked(d, 34));
        if (wParam == IDOK || wParam == IDCANCEL) {
            int16_t radio = 0;
            for (int16_t id = 21; id <= 23; ++id)
                if (IsDlgButtonChecked(d, id)) radio = id;
            char protocol[32] = "";
            LRESULT sel = SendDlgItemMessage(d, 40, LB_GETCURSEL, 0, 0);
            if (sel >= 0)
                SendDlgItemMessage(d, 40, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(protocol));
            say(std::string(wParam == IDOK ? "ok" : "cancel") + " name=" + itemText(d, 101) +
                " radio=" + std::to_string(radio) + " echo=" + std::to_string(IsDlgButtonChecked(d, 33)) +
                " backspace=" + std::to_string(IsDlgButtonChecked(d, 34)) + " protocol=" + protocol +
                " port=" + itemText(d, 41) + " speed=" + itemText(d, 45));
            EndDialog(d, static_cast<int16_t>(wParam));
        }
        return TRUE;
    default: return FALSE;
    }
}

BOOL modelessProc(HWND d, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && wParam == 202) {
        say("apply " + itemText(d, 201));
        return TRUE;
    }
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        DestroyWindow(d);
        return TRUE;
    }
    if (message == WM_DESTROY) modeless = 0;
    return FALSE;
}

void fileCommand(bool save) {
    char file[141] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = mainWindow;
    ofn.lpstrFilter = save ? "Capture files (*.CAP)\0*.CAP\0" : "All files (*.*)\0*.*\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST;
    BOOL ok = save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
    say(std::string(save ? "save" : "open") + (ok ? std::string(" ") + file : std::string(" cancelled")));
}

void toggle(UINT id, const char* name) {
    UINT state = GetMenuState(menu, id, MF_BYCOMMAND);
    CheckMenuItem(menu, id, MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
    say(std::string(name) + ((state & MF_CHECKED) ? " off" : " on"));
}

void command(UINT id) {
    switch (id) {
    case CmdEveryControl:
        say("dialog result " + std::to_string(DialogBoxParam(0, "ALL", mainWindow, everyControlProc, 0)));
        break;
    case CmdModeless:
        if (!modeless) modeless = CreateDialog(0, "NOTE", mainWindow, modelessProc);
        break;
    case CmdQuestion:
        say("question " + std::to_string(MessageBox(mainWindow, "Hang up now?", "Orvane", MB_YESNO | MB_ICONQUESTION)));
        break;
    case CmdOpen: fileCommand(false); break;
    case CmdSave: fileCommand(true); break;
    case CmdFont: {
        LOGFONT lf;
        CHOOSEFONT cf;
        cf.hwndOwner = mainWindow;
        cf.lpLogFont = &lf;
        cf.Flags = CF_SCREENFONTS | CF_FIXEDPITCHONLY;
        say(ChooseFont(&cf) ? std::string("font ") + lf.lfFaceName + " " + std::to_string(-lf.lfHeight)
                            : "font cancelled");
        break;
    }
    case CmdSaveOnExit: toggle(id, "save on exit"); break;
    case CmdSounds: toggle(id, "sounds"); break;
    case CmdExit: PostMessage(mainWindow, WM_CLOSE, 0, 0); break;
    default: break;
    }
}

LRESULT mainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND: command(static_cast<UINT>(wParam)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterMenuTemplate(&kMenu);
    RegisterAcceleratorTemplate(&kAccelTable);
    WNDCLASS wc;
    wc.lpfnWndProc = mainProc;
    wc.lpszClassName = "OrvDialogsMain";
    wc.hbrBackground = CreateSolidBrush(RGB(255, 255, 255));
    RegisterClass(&wc);
    if (!RegisterDialogTemplate(&kAll) || !RegisterDialogTemplate(&kModeless)) return 2;
    mainWindow = CreateWindow("OrvDialogsMain", "Orvane dialogs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 360, 0,
                              0, GetCurrentInstance(), nullptr);
    menu = LoadMenu(GetCurrentInstance(), "MAIN");
    SetMenu(mainWindow, menu);
    SetFocus(mainWindow);
    HACCEL accel = LoadAccelerators(GetCurrentInstance(), "MAIN");
    if (argc > 1 && std::strcmp(argv[1], "--dialog") == 0) PostMessage(mainWindow, WM_COMMAND, CmdEveryControl, 0);
    if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
        command(CmdEveryControl);
        return 0;
    }
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        if (modeless && IsDialogMessage(modeless, &msg)) continue;
        if (TranslateAccelerator(mainWindow, accel, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

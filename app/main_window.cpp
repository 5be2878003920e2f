// The main window: one comm control over the whole client area, the title, the
// menu's commands and the orderly shutdown.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "library.h"
#include "orvplat/comm.h"

namespace {

bool createControl(HWND hwnd) {
    HoldClose creation;  // a close during the start-up waits for its end
    SetMenu(hwnd, LoadMenu(GetCurrentInstance(), "MAIN"));
    HWND control = CreateWindow(kCommControlClass, "Comm1", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd, 0,
                                GetCurrentInstance(), nullptr);
    if (!control) return false;
    app.savedControlProc = SetWindowProc(control, CONTROLKEYPROC);
    SetWindowWord(hwnd, 0, control);
    app.controlWindow = control;
    configureControl(control);
    return true;
}

// Asked once; a close confirmed during a wait of the library ends the waits and
// comes back when the outermost one has returned.
void closeRequested(HWND hwnd) {
    if (!closingDown() && MessageBox(hwnd, "Quit Orvane?", kAppCaption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    if (!closeMayFinish(hwnd)) return;
    HWND control = GetWindowWord(hwnd, 0);
    saveSettings(hwnd, control);
    orvlib::SETDTR(control, 0);
    DestroyWindow(hwnd);
}

// The driver asks a program's windows for their text on the screen ("expect").
LRESULT screenText(HWND control, char* buffer, LPARAM size) {
    if (!buffer || size <= 0) return 0;
    orvlib::traceQuiet = true;
    int32_t n = orvlib::GETCONTENTS(control, buffer, static_cast<int32_t>(size));
    orvlib::traceQuiet = false;
    return static_cast<LRESULT>(n);
}

}  // namespace

void buildTitle(HWND window, HWND control) {
    char settings[16] = {};
    orvlib::GETSETTINGS(control, settings);
    unsigned port = static_cast<uint16_t>(orvlib::GETPORT(control));
    char title[80];
    int n = std::snprintf(title, sizeof title, " Orvane - Com%u - %s", port, settings);
    // A line whose description sets its own rate runs at that rate, not the control's.
    char name[12];
    std::snprintf(name, sizeof name, "COM%u", port);
    if (DWORD line = GetCommLineSpeed(name); line && n > 0)
        std::snprintf(title + n, sizeof title - static_cast<size_t>(n), " (line %u)", static_cast<unsigned>(line));
    SetWindowText(window, title);
}

LRESULT MAINWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    static const UINT textQuery = RegisterWindowMessage("OrvaneScreenText");
    switch (message) {
    case WM_CREATE: mainWindow = hwnd; return createControl(hwnd) ? 0 : -1;
    case WM_SIZE: orvlib::SETAUTOSIZE(static_cast<HWND>(GetWindowWord(hwnd, 0)), 2); return 0;
    case WM_SETFOCUS: SetFocus(GetWindowWord(hwnd, 0)); return 0;
    case WM_COMMAND:
        if (wParam == 0) controlEvent(hwnd, static_cast<int16_t>(HIWORD(lParam)));
        runCommand(hwnd, static_cast<UINT>(wParam));
        return 0;
    case WM_CLOSE: closeRequested(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default:
        if (message == textQuery)
            return screenText(GetWindowWord(hwnd, 0), reinterpret_cast<char*>(lParam), static_cast<LPARAM>(wParam));
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

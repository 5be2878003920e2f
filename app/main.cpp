// orvanec: the terminal program. One main window covered by one comm control, the
// settings file, the menu. It runs on the Qt backend unless ORVANE_BACKEND says
// otherwise (the headless backend serves tests and the script driver).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"
#include "library.h"

AppState app;
HWND mainWindow = 0;

namespace {

constexpr LONG kMaximizeBox = 0x00010000L;

bool registerMainClass() {
    WNDCLASS existing;
    if (GetClassInfo(GetCurrentInstance(), "Orvane", &existing)) return true;
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = MAINWINDOWPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 2;
    wc.hInstance = GetCurrentInstance();
    wc.hIcon = LoadIcon(GetCurrentInstance(), "110");
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = 0;  // the control paints the whole client area
    wc.lpszMenuName = "MAIN";
    wc.lpszClassName = "Orvane";
    return RegisterClass(&wc) != 0;
}

// The window system to use: Qt by default; without a display that cannot be, and
// the user is told how to run the program anyway.
bool chooseBackend() {
    const char* wanted = std::getenv("ORVANE_BACKEND");
    if (wanted && *wanted) return true;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "orvanec: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                     "  Run it where a display is, or without one: QT_QPA_PLATFORM=offscreen orvanec,\n"
                     "  or ORVANE_BACKEND=headless with an ORVANE_DRIVE script.\n");
        return false;
    }
    setenv("ORVANE_BACKEND", "qt", 1);
    return true;
}

}  // namespace

int main(int, char**) {
    if (!chooseBackend()) return 1;
    if (!claimSingleInstance()) return 0;
    std::string error, settingsDir;
    // The directory must fit the 128-character directory fields it seeds.
    if (!findPlaces(app.programDir, sizeof app.downloadDir, &settingsDir, &error)) {
        std::fprintf(stderr, "orvanec: %s\n", error.c_str());
        return 0;
    }
    if (!orvlib::bindLibrary(libraryDir().c_str())) return 0;
    if (!registerMainClass() || !registerResources()) return 0;
    // The terminal font is the runtime's own code page 437 font: nothing to add.
    app.fontAdded = 0;
    std::snprintf(app.iniFileName, sizeof app.iniFileName, "%s", "ORVANEC.INI");
    useSettingsDir(settingsDir);
    refuseIrregularSettings();
    writeFirstStartGeometry();
    RECT r = readGeometry();
    // Visible from its creation: the configuration inside it opens the port and waits
    // for the modem, and the window is on the screen while it does.
    HWND window = CreateWindow("Orvane", "Orvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZEBOX | kMaximizeBox,
                               r.left, r.top, static_cast<int16_t>(r.right - r.left),
                               static_cast<int16_t>(r.bottom - r.top), 0, 0, GetCurrentInstance(), nullptr);
    if (!window) return 0;
    // A driver script works this program only; the programs it starts (the transfer
    // server, the help viewer) are not to run it again. It was read at the first window.
    unsetenv("ORVANE_DRIVE");
    unsetenv("ORVANE_DRIVE_OUT");
    ShowWindow(window, SW_SHOWNORMAL);
    buildTitle(window, app.controlWindow);
    SetFocus(window);
    listenForSecondInstances(window);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

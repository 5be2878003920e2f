// The "Script" dialog that hosts a log-on script: it reads the script from the
// scripts directory, keeps automatic downloads off while it runs, starts the run on a
// short timer and ends it on Cancel. Also the Script command that picks a script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iterator>
#include <string>

#include "app_state.h"
#include "library.h"
#include "script.h"

namespace {

constexpr int16_t kScriptList = 1044;
constexpr int16_t kStatusText = 1055;
constexpr UINT kStartTimer = 1;
constexpr UINT kStartDelayMs = 10;

const DlgItem kScriptItems[] = {
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON, 4, 34, 30, 14, DLG_HIDDEN},
    {"LISTBOX", kScriptList, "", 0, 118, 34, 30, 14, DLG_HIDDEN},
    {"STATIC", kStatusText, "", SS_CENTER | SS_NOPREFIX, 4, 10, 144, 10},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 53, 32, 46, 14},
};
// In the lower right of the main window, so that the terminal stays in sight.
const DlgTemplate kScript{"BBSSCRIPT",
                          "Script",
                          WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                          225,
                          115,
                          152,
                          54,
                          "Helv",
                          8,
                          kScriptItems,
                          std::size(kScriptItems)};

ScriptRun run;
bool running = false;  // one script at a time

// A bare file name: the script is read from the scripts directory only.
bool plainScriptName(const char* name) {
    return *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

// The whole file when it is a regular file of a script's size.
bool readScriptFile(const std::string& path, std::string* text) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxScriptBytes;
    char buf[8192];
    ssize_t n = 0;
    while (ok && (n = read(fd, buf, sizeof buf)) > 0 && text->size() <= kMaxScriptBytes)
        text->append(buf, static_cast<size_t>(n));
    close(fd);
    return ok && n >= 0 && text->size() <= kMaxScriptBytes;
}

bool loadScript(HWND dialog) {
    char dir[129] = "";
    orvlib::GETSCRIPTDIR(run.control, dir);
    std::string text;
    if (!plainScriptName(app.scriptName) || !readScriptFile(std::string(dir) + "/" + app.scriptName, &text)) {
        run.failed = true;
        MessageBox(dialog, "Script File Name invalid!", "ERROR", MB_OK);
        return false;
    }
    run.savedAutoDownload = orvlib::GETAUTOZMODEM(run.control);
    run.autoDownloadRestored = false;
    run.lines = readScriptLines(text);
    for (const std::string& line : run.lines)
        SendDlgItemMessage(dialog, kScriptList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    return true;
}

void openDialog(HWND dialog, HWND control) {
    run = ScriptRun{};
    run.control = control;
    run.dialog = dialog;
    if (!loadScript(dialog)) {
        app.scriptName[0] = 0;
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (orvlib::GETREDIALBUSY(control)) orvlib::SETREDIALBUSY(control, static_cast<int16_t>(0));
    if (run.savedAutoDownload) orvlib::SETAUTOZMODEM(control, static_cast<int16_t>(0));
    SetTimer(dialog, kStartTimer, kStartDelayMs, nullptr);
}

void startRun(HWND dialog) {
    // The hidden OK is the default button: Enter in the dialog must not start it again.
    if (run.started || run.failed) return;
    run.started = true;
    KillTimer(dialog, kStartTimer);
    showScriptStatus(run, app.scriptName);
    app.scriptName[0] = 0;
    runScriptLines(run);
    EndDialog(dialog, IDOK);
}

}  // namespace

BOOL BBSSCRIPTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: openDialog(dialog, static_cast<HWND>(lParam)); return TRUE;
    case WM_TIMER:
        if (wParam == kStartTimer) {
            KillTimer(dialog, kStartTimer);
            PostMessage(dialog, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            startRun(dialog);
        } else if (wParam == IDCANCEL) {
            KillTimer(dialog, kStartTimer);
            cancelScriptRun(run);
            app.scriptName[0] = 0;
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

bool registerScriptDialog() { return RegisterDialogTemplate(&kScript) != 0; }

void runScript(HWND control, const char* scriptName) {
    HoldClose hold;  // a close waits for the script's end (it cancels the script)
    // A directory entry without a script names none; a second script waits its turn.
    if (running || !scriptName || !*scriptName) return;
    if (std::strlen(scriptName) >= sizeof app.scriptName) {
        MessageBox(mainWindow, "Script File Name invalid!", "ERROR", MB_OK);
        return;
    }
    // The Dial command hands over the connected entry's name, which lies in that field.
    if (scriptName != app.scriptName) std::memmove(app.scriptName, scriptName, std::strlen(scriptName) + 1);
    running = true;
    DialogBoxParam(GetCurrentInstance(), "BBSSCRIPT", mainWindow, BBSSCRIPTDLGPROC, control);
    running = false;
    run.dialog = 0;
    app.scriptName[0] = 0;
}

void scriptCommand(HWND control) {
    app.scriptName[0] = 0;
    char path[512] = "", title[256] = "";
    OPENFILENAME ofn;
    ofn.hwndOwner = mainWindow;
    ofn.lpstrFilter = "Script files (*.SCR)\0*.SCR\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = sizeof title;
    ofn.lpstrInitialDir = app.scriptDir;
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileName(&ofn) || std::strlen(title) <= 4) return;
    runScript(control, title);
}

const ScriptRun& lastScriptRun() { return run; }

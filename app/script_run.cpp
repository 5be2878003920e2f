// Running a log-on script: each line's command on the control, with the waits of the
// library in between. Every line and every jump lets the waiting messages through,
// so Cancel and the window work even in a loop that never waits.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "app_state.h"
#include "library.h"
#include "script.h"

namespace {

// COMPAUSE does not look at the script: a long pause goes in slices, so that a
// Cancel pressed inside it ends it soon.
constexpr int32_t kPauseSlice = 100;
constexpr int kMostMessagesPerLine = 64;
constexpr int32_t kTimedOutPause = 1500;
constexpr int32_t kEndPause = 150;
constexpr DWORD kIdleWaitMs = 10;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int32_t lineCount(const ScriptRun& run) { return static_cast<int32_t>(run.lines.size()); }

// A line outside the script reads as an empty one.
const std::string& lineAt(const ScriptRun& run, int32_t index) {
    static const std::string empty;
    return index >= 0 && index < lineCount(run) ? run.lines[static_cast<size_t>(index)] : empty;
}

void cancelFromScript(ScriptRun& run) {
    if (run.dialog && IsWindow(run.dialog)) SendMessage(run.dialog, WM_COMMAND, IDCANCEL, 0);
    else cancelScriptRun(run);
}

// "Script ERROR!" in the status line, the reason on standard error, and the end.
void scriptError(ScriptRun& run, const char* reason) {
    std::fprintf(stderr, "orvanec: script line %d: %s\n", static_cast<int>(run.line), reason);
    showScriptStatus(run, "Script ERROR!");
    cancelFromScript(run);
}

void pause(ScriptRun& run, int32_t ms) {
    DWORD deadline = GetTickCount() + static_cast<DWORD>(ms);
    while (!run.stop && IsWindow(run.control)) {
        int32_t left = static_cast<int32_t>(deadline - GetTickCount());
        if (left <= 0) break;
        orvlib::COMPAUSE(run.control, std::min(left, kPauseSlice));
    }
}

// One pass over the waiting messages; the dialog's own keys (Esc, Enter, Tab) go
// through the dialog manager. False when the program is ending: the quit goes on to
// the main loop.
bool pumpMessages(HWND dialog, bool* any) {
    MSG msg;
    for (int taken = 0; taken < kMostMessagesPerLine && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++taken) {
        *any = true;
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int16_t>(msg.wParam));
            return false;
        }
        if (dialog && IsWindow(dialog) && IsDialogMessage(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

void letMessagesThrough(ScriptRun& run) {
    bool any = false;
    if (!pumpMessages(run.dialog, &any)) run.stop = true;
    if (closingDown() && !run.stop) cancelFromScript(run);  // the user closes the program
}

ScriptRun* idleRun = nullptr;

// The library's waits call this instead of their own pump while a script runs. When
// the program is ending the script is cancelled, so that its wait returns.
void scriptIdleStep() {
    bool any = false;
    bool ending = !pumpMessages(idleRun ? idleRun->dialog : 0, &any) || closingDown();
    if (ending && idleRun && !idleRun->stop) cancelFromScript(*idleRun);
    if (!any) WaitMessageFor(kIdleWaitMs);
}

// The argument of a line; an absent one is an empty text when allowed.
bool argumentOf(ScriptRun& run, const std::string& line, bool required, size_t limit, std::string* text) {
    text->clear();
    if (!scriptArgument(line, text) && required) {
        scriptError(run, "the command needs an argument in double quotes");
        return false;
    }
    if (text->size() > limit) {
        scriptError(run, limit == kMaxWaitText ? "a text to wait for holds at most 49 characters"
                                               : "a text to send holds at most 33 characters");
        return false;
    }
    return true;
}

bool numberOf(ScriptRun& run, const std::string& line, int32_t* n) {
    std::string text;
    if (!argumentOf(run, line, true, SIZE_MAX, &text)) return false;
    *n = scriptNumber(text);
    return true;
}

bool found(ScriptRun& run, const std::string& waitText) {
    orvlib::SETSCRIPTLOOKUP(run.control, waitText.c_str());
    return orvlib::GETSCRIPTFOUND(run.control) == 1;
}

void send(ScriptRun& run, const std::string& text) {
    pause(run, run.sendDelay);
    if (!run.stop) orvlib::OUTPUTMODEM(run.control, text.c_str());
}

// WAITFOR, LOOKFOR and JTOIF with the SEND or JLINE line that must follow.
void waitCommand(ScriptRun& run, const std::string& keyword, const std::string& line) {
    bool jump = keyword == "JTOIF";
    const char* partner = jump ? "JLINE" : "SEND";
    const std::string& next = lineAt(run, run.line + 1);
    if (upper(scriptKeyword(next)) != partner) {
        MessageBox(run.dialog, keyword == "WAITFOR" ? "ERROR in Script File!." : "ERROR in Script File!(SEND).",
                   "Scripts", MB_OK);
        cancelFromScript(run);
        return;
    }
    std::string waitText, reply;
    if (!argumentOf(run, line, true, kMaxWaitText, &waitText)) return;
    ++run.line;
    if (jump) {
        int32_t target = 0;
        if (!numberOf(run, next, &target)) return;
        if (target < -1 || target > lineCount(run)) return;
        if (found(run, waitText)) run.line = target - 1;
        return;
    }
    if (!argumentOf(run, next, false, kMaxSendText, &reply)) return;
    if (reply.empty()) return;
    if (found(run, waitText)) {
        send(run, reply);
    } else if (run.stop) {
        // Cancelled while waiting: nothing more to say.
    } else if (keyword == "WAITFOR") {
        showScriptStatus(run, "WAITFOR Timed Out!");
        orvlib::COMPAUSE(run.control, kTimedOutPause);
        cancelFromScript(run);
    } else {
        showScriptStatus(run, "Not Found");
    }
}

bool enterDir(ScriptRun& run, const char* dir) {
    if (chdir(dir) == 0) return true;
    std::fprintf(stderr, "orvanec: cannot change to %s\n", dir);
    scriptError(run, "the transfer directory cannot be entered");
    return false;
}

// UPFILES and DOWNFILES: the transfer runs in its directory, and the script waits.
void transferCommand(ScriptRun& run, bool upload, const std::string& name) {
    if (upload) pause(run, run.sendDelay);
    if (run.stop) return;
    char* dir = upload ? app.uploadDir : app.downloadDir;
    if (upload) orvlib::GETUPLOADDIR(run.control, dir);
    else orvlib::GETDOWNLOADDIR(run.control, dir);
    orvlib::GETCURRENTDIR(run.control, app.currentDir);
    if (!enterDir(run, dir)) return;
    if (upload) orvlib::UPLOAD(run.control, name.c_str());
    else orvlib::DOWNLOAD(run.control, "");
    orvlib::WAITUNTILTRANSFERISFINISHED(run.control);
    if (chdir(app.currentDir) != 0) std::fprintf(stderr, "orvanec: cannot change back to %s\n", app.currentDir);
}

void endScript(ScriptRun& run) {
    if (app.soundsOn) MessageBeep(0);
    showScriptStatus(run, "Script is Complete.");
    orvlib::SETSCRIPTBUSY(run.control, 0);
    run.stop = true;
    orvlib::COMPAUSE(run.control, kEndPause);
}

void execute(ScriptRun& run, const std::string& keyword, const std::string& line) {
    int32_t n = 0;
    std::string text;
    if (keyword == "WAITFOR" || keyword == "LOOKFOR" || keyword == "JTOIF") {
        waitCommand(run, keyword, line);
    } else if (keyword == "JTLINE") {
        if (numberOf(run, line, &n) && n >= -1 && n <= lineCount(run)) run.line = n - 1;
    } else if (keyword == "SCRIPTEND") {
        endScript(run);
    } else if (keyword == "SENDELAY") {
        if (numberOf(run, line, &n)) run.sendDelay = n < 10 ? 50 : n;
    } else if (keyword == "SCRPAUSE") {
        if (numberOf(run, line, &n)) pause(run, n < 10 ? 10 : n);
    } else if (keyword == "WAITIME") {
        if (numberOf(run, line, &n)) run.waitTimeout = n < 100 ? 30000 : n;
    } else if (keyword == "SENDNOW") {
        if (argumentOf(run, line, false, kMaxSendText, &text) && !text.empty()) send(run, text);
    } else if (keyword == "UPFILES") {
        if (argumentOf(run, line, false, kMaxSendText, &text) && !text.empty()) transferCommand(run, true, text);
    } else if (keyword == "DOWNFILES") {
        transferCommand(run, false, "");
    } else {
        scriptError(run, "not a script command here");
    }
}

}  // namespace

void showScriptStatus(ScriptRun& run, const char* text) {
    run.statuses.emplace_back(text);
    if (run.dialog && IsWindow(run.dialog)) SetDlgItemText(run.dialog, 1055, text);
}

void restoreAutoDownload(ScriptRun& run) {
    if (run.autoDownloadRestored) return;
    run.autoDownloadRestored = true;
    if (run.savedAutoDownload) orvlib::SETAUTOZMODEM(run.control, static_cast<int16_t>(1));
}

void cancelScriptRun(ScriptRun& run) {
    orvlib::SETSCRIPTBUSY(run.control, static_cast<int16_t>(0));
    run.stop = true;
    run.failed = true;
    restoreAutoDownload(run);
    orvlib::SETLOOKUPTIMEOUT(run.control, static_cast<int32_t>(10));
}

void runScriptLines(ScriptRun& run) {
    // The waits pump through the dialog manager, so that its keys work inside them.
    idleRun = &run;
    orvlib::SETIDLELOOP(run.control, &scriptIdleStep);
    orvlib::SETSCRIPTBUSY(run.control, static_cast<int16_t>(1));
    run.sendDelay = 50;
    run.waitTimeout = 30000;
    if (!run.failed && !run.stop) {
        for (run.line = 0; run.line <= lineCount(run) && !run.stop; ++run.line) {
            orvlib::SETLOOKUPTIMEOUT(run.control, run.waitTimeout);
            const std::string line = lineAt(run, run.line);
            std::string keyword = upper(scriptKeyword(line));
            if (!keyword.empty()) execute(run, keyword, line);
            letMessagesThrough(run);
            if (!IsWindow(run.control)) run.stop = true;
        }
    }
    run.failed = true;
    run.stop = true;
    orvlib::SETSCRIPTBUSY(run.control, static_cast<int16_t>(0));
    restoreAutoDownload(run);
    orvlib::SETIDLELOOP(run.control, static_cast<COMMIDLEPROC>(nullptr));
    idleRun = nullptr;
}

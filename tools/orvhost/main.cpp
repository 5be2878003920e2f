// orvhost: one comm control on the headless backend, driven by a script of export
// calls and a few host commands, for people who automate a line and for tests. With
// --gui the control is in a real window on the Qt backend: after the script (or, with
// none, after opening the port) it is a bare terminal until the window is closed, or
// with --snapshot a picture of the window is written and orvhost ends. --emulation N
// starts the control in emulation N instead (5: Xterm).
//
//   orvhost [--port N=SPEC]... [--emulation N] [--virtual-clock | --gui [--snapshot FILE.png]] [SCRIPT]
//   orvhost --exports   (the name of every export it can call)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "orvobj10.h"
#include "orvplat/backend.h"
#include "orvplat/runtime_services.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "script_line.h"

namespace {

using orvhost::Arg;
using orvhost::ScriptLine;

constexpr int kExitError = 2;
constexpr int kExitExpectFailed = 1;

// A window terminal starts as the ANSI emulation, in the terminal font, with a
// scroll-back to page through.
constexpr int16_t kGuiEmulation = 2;
constexpr int16_t kGuiFontHeight = 16;
constexpr int16_t kGuiScrollRows = 500;

struct Host {
    bool gui = false;
    int16_t emulation = 0;  // 0: the default of the kind of host
    std::string snapshot;   // with --gui: the picture to write once the script has run
    HWND top = 0;
    HWND control = 0;
    std::vector<int16_t> events;
    std::string scriptName = "stdin";
    int lineNumber = 0;
};
Host host;

bool dispatchWaiting();

// After what is waiting has run, so that the window shows it.
bool writeSnapshot() {
    dispatchWaiting();
    if (SaveWindowImage(host.top, host.snapshot.c_str())) return true;
    std::fprintf(stderr, "orvhost: %s: the picture could not be written\n", host.snapshot.c_str());
    return false;
}

[[noreturn]] void fail(const std::string& reason, int status = kExitError) {
    std::fprintf(stderr, "%s:%d: %s\n", host.scriptName.c_str(), host.lineNumber, reason.c_str());
    // The picture of a failed run shows what the screen held.
    if (!host.snapshot.empty() && host.control && IsWindow(host.control)) writeSnapshot();
    // Closing the control closes its port and ends a program on it.
    if (host.control && IsWindow(host.control)) DestroyWindow(host.control);
    std::exit(status);
}

// The frame of a window terminal: the control fills it and has the focus; closing
// it ends orvhost.
LRESULT guiFrame(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE:
        if (host.control)
            MoveWindow(host.control, 0, 0, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)),
                       TRUE);
        return 0;
    case WM_SETFOCUS:
        if (host.control) SetFocus(host.control);
        return 0;
    case WM_DESTROY:
        host.control = 0;
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT hostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(lParam) == host.control) {
        host.events.push_back(static_cast<int16_t>(HIWORD(lParam)));
        return 0;
    }
    if (host.gui) return guiFrame(hwnd, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The frame takes the size the control wants for its screen and scroll bar.
// Emulation 5's screen follows its window; it starts at the usual 80 x 24, and a
// window terminal is then fitted to that.
void startAt80By24() {
    if (GETEMULATION(host.control) != 5) return;
    SETCOLUMNS(host.control, 80);
    SETROWS(host.control, 24);
}

void fitFrameToScreen() {
    SETAUTOSIZE(host.control, 1);
    RECT control{}, outer{}, client{};
    GetWindowRect(host.control, &control);
    GetWindowRect(host.top, &outer);
    GetClientRect(host.top, &client);
    int width = (control.right - control.left) + (outer.right - outer.left) - client.right;
    int height = (control.bottom - control.top) + (outer.bottom - outer.top) - client.bottom;
    SETAUTOSIZE(host.control, 2);
    MoveWindow(host.top, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), TRUE);
}

// The copy and paste keys of a terminal window, through the exports: Ctrl-Shift-C or
// Ctrl-Insert copies the selection, Ctrl-Shift-V or Shift-Insert pastes the clipboard
// to the line. The control character the C or V key also types is not sent.
WNDPROC controlProc = nullptr;
bool dropControlChar = false;

LRESULT clipboardKeysProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
        bool copy = (ctrl && shift && wParam == 'C') || (ctrl && !shift && wParam == VK_INSERT);
        bool paste = (ctrl && shift && wParam == 'V') || (shift && !ctrl && wParam == VK_INSERT);
        dropControlChar = ctrl && (wParam == 'C' || wParam == 'V') && (copy || paste);
        if (copy) COPYSELECTIONTOCLIPBOARD(hwnd);
        if (paste) PASTECLIPBOARD(hwnd);
        if (copy || paste) return 0;
    } else if (message == WM_CHAR && dropControlChar) {
        dropControlChar = false;
        if (wParam == 0x03 || wParam == 0x16) return 0;  // Ctrl-C, Ctrl-V
    }
    return CallWindowProc(controlProc, hwnd, message, wParam, lParam);
}

void createControl() {
    WNDCLASS wc;
    wc.lpfnWndProc = hostProc;
    wc.lpszClassName = "OrvHost";
    RegisterClass(&wc);
    // The window terminal is shown once it has its size.
    host.top = CreateWindow("OrvHost", "orvhost", WS_OVERLAPPEDWINDOW | (host.gui ? 0 : WS_VISIBLE), 0, 0, 800, 600, 0,
                            0, GetCurrentInstance(), nullptr);
    host.control = CREATECOMMOBJECT(host.top);
    if (!host.control) {
        std::fprintf(stderr, "orvhost: the comm control could not be created\n");
        std::exit(kExitError);
    }
    SETAUTOPROCESS(host.control, 3);
    controlProc = SetWindowProc(host.control, clipboardKeysProc);
    if (host.gui) {
        SendMessage(host.control, WM_SETFONT, CreateTerminalFont(kGuiFontHeight), FALSE);
        SETEMULATION(host.control, host.emulation ? host.emulation : kGuiEmulation);
        SETSCROLLROWS(host.control, kGuiScrollRows);
        startAt80By24();
        fitFrameToScreen();
        ShowWindow(host.top, SW_SHOW);
    } else {
        SETEMULATION(host.control, host.emulation ? host.emulation : 1);
        startAt80By24();
    }
    ShowWindow(host.control, SW_SHOW);
    SetFocus(host.control);
}

bool passed(DWORD deadline) { return static_cast<int32_t>(GetTickCount() - deadline) >= 0; }

// Dispatches what is waiting, for one turn of a bounded length: a flood of data keeps
// messages coming, and a loop that took them all would never look at its deadline.
// True when the turn ended with more perhaps waiting.
constexpr DWORD kTurnMs = 20;
constexpr int kMostMessagesPerTurn = 256;
bool dispatchWaiting() {
    DWORD end = GetTickCount() + kTurnMs;
    MSG m;
    for (int taken = 0; taken < kMostMessagesPerTurn; ++taken) {
        if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) return false;
        if (m.message == WM_QUIT) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
        if (passed(end)) break;
    }
    return true;
}

// The user closed the window terminal while the script ran: that ends the run.
void endIfClosed() {
    if (host.gui && !host.control) std::exit(0);
}

// Runs the message loop until done() holds or ms have passed; returns done().
template <typename F>
bool runLoop(int64_t ms, F done) {
    DWORD deadline = GetTickCount() + static_cast<DWORD>(ms);
    for (;;) {
        bool more = dispatchWaiting();
        endIfClosed();
        if (done()) return true;
        if (passed(deadline)) return false;
        if (!more) WaitMessageFor(deadline - GetTickCount());
    }
}

std::string contents(bool scrollBack) {
    int32_t n = scrollBack ? GETSCROLLCONTENTSLENGTH(host.control) : GETCONTENTSLENGTH(host.control);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    int32_t got = scrollBack ? GETSCROLLCONTENTS(host.control, text.data(), n + 1)
                             : GETCONTENTS(host.control, text.data(), n + 1);
    text.resize(static_cast<size_t>(got < 0 ? 0 : got));
    return text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

void printLines(const char* name, const std::string& text) {
    std::vector<std::string> rows = lines(text);
    std::printf("%s -> %zu\n", name, rows.size());
    for (const std::string& row : rows) std::printf("| %s\n", row.c_str());
}

const Arg& argOf(const ScriptLine& line, size_t i, bool text) {
    if (i >= line.args.size()) fail(line.name + ": too few arguments");
    const Arg& a = line.args[i];
    if (a.isText != text)
        fail(line.name + ": argument " + std::to_string(i + 1) +
             (text ? " must be a quoted text" : " must be a number"));
    return a;
}

void noMoreArgs(const ScriptLine& line, size_t n) {
    if (line.args.size() > n) fail(line.name + ": too many arguments");
}

int64_t milliseconds(const ScriptLine& line, size_t i) {
    int64_t ms = argOf(line, i, false).number;
    if (ms < 0 || ms > 0x7FFFFFFF) fail(line.name + ": a time of " + std::to_string(ms) + " ms is out of range");
    return ms;
}

// The keys a terminal's keyboard gives the control: letters, the function keys, the
// cursor and paging keys, and the editing keys (Backspace, Tab, Enter and Esc become
// their characters as the message loop translates them). Names ignore case.
struct NamedKey {
    const char* name;
    WPARAM key;
};
constexpr NamedKey kNamedKeys[] = {
    {"insert", VK_INSERT},  {"delete", VK_DELETE}, {"home", VK_HOME},    {"end", VK_END},    {"pageup", VK_PRIOR},
    {"pagedown", VK_NEXT},  {"up", VK_UP},         {"down", VK_DOWN},    {"left", VK_LEFT},  {"right", VK_RIGHT},
    {"backspace", VK_BACK}, {"tab", VK_TAB},       {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"space", ' '}};

WPARAM keyCode(const std::string& name) {
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return static_cast<WPARAM>(name[0]);
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : kNamedKeys)
        if (lower == k.name) return k.key;
    if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f' &&
        std::isdigit(static_cast<unsigned char>(lower[1])) &&
        (lower.size() == 2 || std::isdigit(static_cast<unsigned char>(lower[2])))) {
        int n = std::atoi(lower.c_str() + 1);
        if (n >= 1 && n <= 12) return static_cast<WPARAM>(VK_F1 + n - 1);
    }
    return 0;
}

// Presses a key with modifiers, as a window's keyboard delivers it: the modifiers go
// down, the key-down and, for a letter with Ctrl, its control character are queued
// and dispatched, then the modifiers come up. "ctrl+shift+C", "shift+Insert", "F1",
// "PageUp", "ctrl+Home".
bool pressChord(const std::string& chord) {
    bool ctrl = false, shift = false;
    std::string rest = chord;
    for (;;) {
        if (rest.rfind("ctrl+", 0) == 0) {
            ctrl = true;
            rest.erase(0, 5);
        } else if (rest.rfind("shift+", 0) == 0) {
            shift = true;
            rest.erase(0, 6);
        } else {
            break;
        }
    }
    WPARAM key = keyCode(rest);
    if (!key) return false;
    orv::setKeyDown(VK_CONTROL, ctrl);
    orv::setKeyDown(VK_SHIFT, shift);
    PostMessage(host.control, WM_KEYDOWN, key, MAKELONG(1, 0));
    if (ctrl && key >= 'A' && key <= 'Z') PostMessage(host.control, WM_CHAR, key & 0x1F, MAKELONG(1, 0));
    if (key == ' ') PostMessage(host.control, WM_CHAR, ' ', MAKELONG(1, 0));  // not a key the loop translates
    dispatchWaiting();
    orv::setKeyDown(VK_CONTROL, false);
    orv::setKeyDown(VK_SHIFT, false);
    return true;
}

// The host's own commands; false when the name is not one of them.
bool hostCommand(const ScriptLine& line) {
    const std::string& n = line.name;
    if (n == "SCREEN" || n == "SCROLLBACK") {
        noMoreArgs(line, 0);
        printLines(n.c_str(), contents(n == "SCROLLBACK"));
    } else if (n == "EVENTS") {
        noMoreArgs(line, 0);
        std::printf("EVENTS ->");
        for (int16_t code : host.events) std::printf(" %d", code);
        std::printf("\n");
        host.events.clear();
    } else if (n == "PUMP") {
        int64_t ms = milliseconds(line, 0);
        noMoreArgs(line, 1);
        runLoop(ms, [] { return false; });
        std::printf("PUMP -> %lld\n", static_cast<long long>(ms));
    } else if (n == "EXPECT") {
        const std::string& text = argOf(line, 0, true).text;
        int64_t ms = milliseconds(line, 1);
        noMoreArgs(line, 2);
        if (!runLoop(ms, [&] { return contents(false).find(text) != std::string::npos; })) {
            std::string screen = contents(false);
            while (screen.size() >= 2 && screen.compare(screen.size() - 2, 2, "\r\n") == 0)
                screen.resize(screen.size() - 2);
            fail("EXPECT " + orvhost::quoteText(text) + " not on the screen within " + std::to_string(ms) +
                     " ms; the screen holds " + orvhost::quoteText(screen),
                 kExitExpectFailed);
        }
        std::printf("EXPECT -> 1\n");
    } else if (n == "KEY") {
        const std::string& chord = argOf(line, 0, true).text;
        noMoreArgs(line, 1);
        if (!pressChord(chord))
            fail("KEY: " + orvhost::quoteText(chord) +
                 " is not a key: a letter, F1 to F12, Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, "
                 "Right, "
                 "Backspace, Tab, Enter, Esc or Space, after ctrl+ or shift+");
        std::printf("KEY -> %s\n", orvhost::quoteText(chord).c_str());
    } else if (n == "TYPE") {
        const std::string& keys = argOf(line, 0, true).text;
        noMoreArgs(line, 1);
        for (unsigned char c : keys) {
            if (!IsWindow(host.control)) break;
            SendMessage(host.control, WM_CHAR, c, 0);
        }
        std::printf("TYPE -> %zu\n", keys.size());
    } else {
        return false;
    }
    return true;
}

void exportCall(const ScriptLine& line) {
    const orvhost::ExportCommand* command = orvhost::findExport(line.name);
    if (!command) fail("unknown name " + line.name);
    orvhost::Outcome out;
    std::string reason;
    if (!command->run(host.control, line.args, &out, &reason)) fail(line.name + ": " + reason);
    if (out.none) std::printf("%s -> -", line.name.c_str());
    else std::printf("%s -> %lld", line.name.c_str(), static_cast<long long>(out.result));
    if (out.hasText) std::printf(" %s", orvhost::quoteText(out.text).c_str());
    std::printf("\n");
    if (line.name == "SETPORTOPEN" && !line.args.empty() && line.args[0].number && out.result == 0)
        std::fprintf(stderr, "%s:%d: COM%d: %s\n", host.scriptName.c_str(), host.lineNumber, GETPORT(host.control),
                     CommOpenErrorText());
}

// Lines from the script, or from standard input while the control keeps running.
class LineReader {
public:
    LineReader(int fd, bool pumpWhileWaiting) : fd_(fd), pump_(pumpWhileWaiting) {}
    bool next(std::string* line) {
        for (;;) {
            size_t nl = pending_.find('\n');
            if (nl != std::string::npos) {
                *line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            if (eof_) {
                if (pending_.empty()) return false;
                *line = pending_;
                pending_.clear();
                return true;
            }
            fill();
        }
    }

private:
    void fill() {
        // Watched only while a line is awaited: a script file or a pipe holding the next
        // lines is always readable and would keep every wait of a command from sleeping.
        if (pump_) {
            int watch = orv::watchFd(
                fd_, POLLIN, [](int, short, void* ready) { *static_cast<bool*>(ready) = true; }, &ready_);
            while (!ready_) {
                bool more = dispatchWaiting();
                if (!ready_ && !more) WaitMessageFor(100);
            }
            ready_ = false;
            orv::unwatchFd(watch);
        }
        char buffer[4096];
        ssize_t n;
        do n = read(fd_, buffer, sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
            return;
        }
        // A script that cannot be read to its end is not a shorter script.
        if (n < 0) fail(std::string("reading the script: ") + std::strerror(errno));
        eof_ = true;
    }
    int fd_;
    bool pump_;
    bool ready_ = false;
    bool eof_ = false;
    std::string pending_;
};

[[noreturn]] void usage() {
    std::fprintf(
        stderr,
        "usage: orvhost [--port N=SPEC]... [--emulation N] [--virtual-clock | --gui [--snapshot FILE.png]] [SCRIPT]\n"
        "       orvhost --exports\n");
    std::exit(kExitError);
}

// Before any window exists: the window terminal runs on the Qt backend.
void chooseQtBackend() {
    setenv("ORVANE_BACKEND", "qt", 1);
    if (std::strcmp(orv::backend().name(), "qt") != 0) {
        std::fprintf(stderr, "orvhost: --gui needs the qt backend\n");
        std::exit(kExitError);
    }
}

int runUntilClosed() {
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return 0;
}

// A window terminal without a script: the port opens and the window runs until it is
// closed.
int runBareTerminal() {
    if (SETPORTOPEN(host.control, 1) == 0) {
        std::fprintf(stderr, "orvhost: COM%d: %s\n", GETPORT(host.control), CommOpenErrorText());
        DestroyWindow(host.top);
        return kExitError;
    }
    return runUntilClosed();
}

}  // namespace

int main(int argc, char** argv) {
    bool virtualClock = false;
    const char* script = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--exports") {
            for (const std::string& name : orvhost::exportNames()) std::printf("%s\n", name.c_str());
            return 0;
        } else if (a == "--virtual-clock") {
            virtualClock = true;
        } else if (a == "--gui") {
            host.gui = true;
        } else if (a == "--snapshot" && i + 1 < argc) {
            host.gui = true;
            host.snapshot = argv[++i];
        } else if (a == "--emulation" && i + 1 < argc) {
            int e = std::atoi(argv[++i]);
            if (e < 1 || e > 5) usage();
            host.emulation = static_cast<int16_t>(e);
        } else if (a == "--port" && i + 1 < argc) {
            std::string mapping = argv[++i];
            size_t eq = mapping.find('=');
            int n = eq == std::string::npos ? 0 : std::atoi(mapping.substr(0, eq).c_str());
            if (n < 1 || n > 32767) usage();
            orv::setPortSpec(static_cast<int16_t>(n), mapping.substr(eq + 1).c_str());
        } else if (!a.empty() && a[0] != '-' && !script) {
            script = argv[i];
        } else {
            usage();
        }
    }
    if (host.gui && virtualClock) usage();           // the window runs on the real clock
    if (!host.snapshot.empty() && !script) usage();  // the picture is of what a script did
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int fd = 0;
    if (script) {
        fd = open(script, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "orvhost: %s: %s\n", script, std::strerror(errno));
            return kExitError;
        }
        host.scriptName = script;
    }
    if (host.gui) chooseQtBackend();
    // Headless, nothing reads the window's display list: drawing is left out.
    if (!host.gui) orv::headless::setRecording(false);
    if (virtualClock) orv::headless::useVirtualClock(true);
    createControl();
    if (host.gui && !script) return runBareTerminal();

    LineReader reader(fd, !script && !virtualClock);
    std::string text;
    while (reader.next(&text)) {
        ++host.lineNumber;
        ScriptLine line;
        std::string reason;
        if (!orvhost::parseLine(text, &line, &reason)) fail(reason);
        if (line.name.empty()) continue;
        endIfClosed();
        if (!IsWindow(host.control)) fail(line.name + ": the control was destroyed");
        if (!hostCommand(line)) exportCall(line);
    }
    if (host.gui && host.snapshot.empty()) return runUntilClosed();
    if (host.gui) {
        bool written = writeSnapshot();
        DestroyWindow(host.top);
        return written ? 0 : kExitError;
    }
    if (IsWindow(host.control)) DestroyWindow(host.control);
    return 0;
}

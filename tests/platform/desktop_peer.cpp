// The second program of the desktop tests, started by them with WinExec.
//   desktop_peer talk OWNER NAME...   registers the names in this order, reports each
//                                     number and its own window to OWNER, then serves
//   desktop_peer port OWNER ID COUNT  reads COUNT bytes from the lent comm id ID,
//                                     sends them to OWNER, gives the port back
//   desktop_peer hang OWNER           reports its window and waits to be killed
//   desktop_peer notes OWNER COUNT    notifies OWNER COUNT times (one with a text), posts,
//                                     sends its window, notifies once more and serves
//   desktop_peer flood OWNER COUNT FILE  notifies OWNER COUNT times, writing to FILE how
//                                     many it has made, then sends its window and serves
//   desktop_peer xowner SELF          shows a window, starts "SELF xdialog" owned by it,
//                                     prints both native ids once the dialog reported
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvplat/backend.h"
#include "orvplat/comm.h"
#include "orvplat/win.h"
#include "desktop_messages.h"

namespace {

using namespace orvtest;

HWND owner = 0;
bool xOwner = false;

LRESULT peerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == msgReady && xOwner) {
        std::printf("owner %u\n", orv::backend().nativeId(hwnd));
        // Looked at while the other program waits in its send: its window still exists.
        std::string command = "xprop -id " + std::to_string(static_cast<uint32_t>(lParam)) + " WM_TRANSIENT_FOR";
        if (FILE* p = popen(command.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, p)) std::printf("%s", line);
            pclose(p);
        }
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    if (message == msgEcho && lParam) {
        // The text comes back upper-cased: the block travels both ways.
        char* text = reinterpret_cast<char*>(lParam);
        for (char* p = text; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        return static_cast<LRESULT>(std::strlen(text));
    }
    // Sends back to the owner while the owner still waits for this answer.
    if (message == msgCross) return SendMessage(owner, msgPing, wParam, 0) + 1;
    if (message == msgQuit) {
        PostQuitMessage(static_cast<int16_t>(wParam));
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND makeWindow() {
    WNDCLASS wc;
    wc.lpfnWndProc = peerProc;
    wc.lpszClassName = "DesktopPeer";
    RegisterClass(&wc);
    return CreateWindow("DesktopPeer", "peer", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, GetCurrentInstance(),
                        nullptr);
}

int talk(int argc, char** argv) {
    std::vector<UINT> numbers;
    for (int i = 3; i < argc; ++i) numbers.push_back(RegisterWindowMessage(argv[i]));
    registerDesktopMessages();
    for (int i = 3; i < argc; ++i) {
        std::string name = argv[i];
        SendMessage(owner, msgReport, numbers[static_cast<size_t>(i - 3)], reinterpret_cast<LPARAM>(name.data()));
    }
    HWND self = makeWindow();
    SendMessage(owner, msgReady, self, 0);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    return msg.wParam;
}

int port(char** argv) {
    registerDesktopMessages();
    int16_t id = static_cast<int16_t>(std::atoi(argv[3]));
    int count = std::atoi(argv[4]);
    std::string got;
    char buffer[512];
    DWORD start = GetTickCount();
    while (static_cast<int>(got.size()) < count && GetTickCount() - start < 20000) {
        int16_t n = ReadComm(id, buffer, static_cast<int16_t>(std::min<int>(sizeof buffer, count - got.size())));
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
        else WaitMessageFor(5);
    }
    // Sent as hex, two characters a byte, in blocks the text codec carries.
    static const char digits[] = "0123456789abcdef";
    for (size_t at = 0; at < got.size(); at += 100) {
        std::string hex;
        for (size_t i = at; i < got.size() && i < at + 100; ++i) {
            hex += digits[static_cast<uint8_t>(got[i]) >> 4];
            hex += digits[static_cast<uint8_t>(got[i]) & 15];
        }
        SendMessage(owner, msgBytes, 0, reinterpret_cast<LPARAM>(hex.data()));
    }
    ReturnCommPort(id);
    PostMessage(owner, msgDone, static_cast<WPARAM>(got.size()), 0);
    return 0;
}

// Notifications numbered 1..count, a posted message, a sent one, and one more
// notification that only the wait after it can send on.
int notes(int count) {
    registerDesktopMessages();
    HWND self = makeWindow();
    for (int i = 1; i <= count; ++i) {
        SendNotifyMessage(owner, msgNote, static_cast<WPARAM>(i), 0);
        if (i == count / 2) {
            std::string text = "noted";
            SendNotifyMessage(owner, msgReport, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        }
    }
    PostMessage(owner, msgDone, static_cast<WPARAM>(count), 0);
    SendMessage(owner, msgReady, self, getpid());
    SendNotifyMessage(owner, msgNote, static_cast<WPARAM>(count + 1), 0);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    return 0;
}

int flood(int count, const char* madeFile) {
    registerDesktopMessages();
    HWND self = makeWindow();
    FILE* made = std::fopen(madeFile, "w");
    if (!made) return 3;
    for (int i = 1; i <= count; ++i) {
        SendNotifyMessage(owner, msgNote, static_cast<WPARAM>(i & 0xFFFF), 0);
        std::rewind(made);
        std::fprintf(made, "%8d\n", i);
        std::fflush(made);
    }
    std::fclose(made);
    SendMessage(owner, msgReady, self, getpid());
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    return 0;
}

}  // namespace

// The descriptors this program was given, before the runtime opens any of its own.
std::string inheritedDescriptors() {
    std::string list;
    if (DIR* d = opendir("/proc/self/fd")) {
        int own = dirfd(d);
        std::vector<int> fds;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.push_back(std::atoi(e->d_name));
        closedir(d);
        std::sort(fds.begin(), fds.end());
        for (int fd : fds) list += (list.empty() ? "" : ",") + std::to_string(fd);
    }
    return list;
}

// The owner side of the X11 test: its window, and the other program's window owned by it.
int xowner(const char* self) {
    xOwner = true;
    registerDesktopMessages();
    HWND window = makeWindow();
    ShowWindow(window, SW_SHOW);
    owner = window;
    std::string line = std::string(self) + " xdialog " + std::to_string(window);
    if (WinExec(line.c_str(), SW_SHOW) <= 32) return 3;
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    return 0;
}

int xdialog() {
    registerDesktopMessages();
    WNDCLASS wc;
    wc.lpfnWndProc = peerProc;
    wc.lpszClassName = "DesktopPeerOwned";
    RegisterClass(&wc);
    HWND dialog = CreateWindow("DesktopPeerOwned", "owned", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 200, 100, owner,
                               0, GetCurrentInstance(), nullptr);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    uint32_t id = orv::backend().nativeId(dialog);
    std::printf("dialog %u\n", id);
    std::fflush(stdout);
    SendMessage(owner, msgReady, dialog, static_cast<LPARAM>(id));
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::string fds = inheritedDescriptors();
    owner = static_cast<HWND>(std::atoi(argv[2]));
    if (std::strcmp(argv[1], "talk") == 0) {
        registerDesktopMessages();
        SendMessage(owner, msgReport, 0, reinterpret_cast<LPARAM>(("fds " + fds).data()));
        return talk(argc, argv);
    }
    if (std::strcmp(argv[1], "port") == 0 && argc >= 5) return port(argv);
    if (std::strcmp(argv[1], "notes") == 0 && argc >= 4) return notes(std::atoi(argv[3]));
    if (std::strcmp(argv[1], "flood") == 0 && argc >= 5) return flood(std::atoi(argv[3]), argv[4]);
    if (std::strcmp(argv[1], "xowner") == 0) return xowner(argv[2]);
    if (std::strcmp(argv[1], "xdialog") == 0) return xdialog();
    if (std::strcmp(argv[1], "hang") == 0) {
        registerDesktopMessages();
        SendMessage(owner, msgReady, makeWindow(), getpid());
        for (;;) {
            MSG msg;
            if (!GetMessage(&msg, 0, 0, 0)) return 0;
            DispatchMessage(&msg);
        }
    }
    return 2;
}

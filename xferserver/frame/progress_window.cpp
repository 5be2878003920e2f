#include "frame/progress_window.h"

#include "orvplat/win.h"

// Enabling lives with the dialogs of the runtime.
BOOL EnableWindow(HWND hwnd, BOOL enable) __attribute__((weak));

namespace orv::xfer {
namespace {

constexpr const char* kClass = "OrvXferProgress";
ServerState* shown = nullptr;  // one transfer per run: the window's record

void cancel() {
    if (shown) shown->link.cancelFlag = 1;
}

LRESULT progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE: cancel(); return 0;  // the frame destroys the window at the end
    case WM_COMMAND:
        if (wParam == IDCANCEL) cancel();
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

bool progressCreate(ServerState& s, int resource, HWND owner) {
    WNDCLASS existing;
    if (!GetClassInfo(0, kClass, &existing)) {
        WNDCLASS wc;
        wc.lpfnWndProc = progressProc;
        wc.lpszClassName = kClass;
        RegisterClass(&wc);
    }
    int16_t width = resource == 2 ? 290 : 295, height = resource == 2 ? 130 : 160;
    (void)owner;
    shown = &s;
    s.progressWindow = CreateWindow(kClass, "File Transfer", WS_OVERLAPPEDWINDOW, 0, 0, width, height, 0, 0, 0, nullptr);
    if (s.progressWindow && s.dialogType != 0) ShowWindow(s.progressWindow, SW_SHOWNA);
    return s.progressWindow != 0;
}

void progressDestroy(ServerState& s) {
    if (s.progressWindow) DestroyWindow(s.progressWindow);
    s.progressWindow = 0;
    shown = nullptr;
}

void progressCaption(ServerState& s) {
    if (s.progressWindow) SetWindowText(s.progressWindow, s.caption.c_str());
}

void progressItemChanged(ServerState&, int) {}
void progressBarChanged(ServerState&) {}

uint32_t progressFill(uint32_t width, uint32_t done, uint32_t total) { return total ? width * done / total : 0; }

}  // namespace orv::xfer

BOOL enableOwner(HWND owner, BOOL enable) { return EnableWindow ? EnableWindow(owner, enable) : FALSE; }

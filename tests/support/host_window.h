// A plain top-level window that hosts comm controls in tests, benchmarks and fuzz
// targets; its class is registered on first use.
#pragma once
#include "orvplat/win.h"

namespace orvtest {

inline HWND makeHostWindow(const char* className = "OrvHostWindow", WNDPROC proc = DefWindowProc, int16_t width = 800,
                           int16_t height = 600, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
    WNDCLASS existing;
    if (!GetClassInfo(0, className, &existing)) {
        WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = className;
        RegisterClass(&wc);
    }
    return CreateWindow(className, "host", style, 0, 0, width, height, 0, 0, GetCurrentInstance(), nullptr);
}

}  // namespace orvtest

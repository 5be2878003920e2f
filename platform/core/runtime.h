// Runtime state shared by the core, drawing and system parts (not for product code).
#pragma once
#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orv {

struct WindowClass {
    std::string name;  // as registered; compared ignoring case
    WNDCLASS wc;
};

struct Window {
    HWND hwnd = 0;
    int classIndex = -1;
    WNDPROC proc = nullptr;
    HWND parent = 0;
    int16_t id = 0;
    LONG style = 0;
    RECT rect;  // outer rectangle relative to the parent's client area
    std::string title;
    std::vector<uint8_t> extra;
    bool visible = false;
    bool destroying = false;
    bool creating = false;  // inside CreateWindow: WM_CREATE and the first WM_SIZE
    bool invalid = false;
    bool eraseWanted = false;
    RECT invalidRect;
    ScrollBarState bars[3];  // SB_HORZ, SB_VERT, and SB_CTL for a scroll bar control
};

// Window table: handle -> window. Handles are not reused until the counter wraps, so a
// stale handle does not name a new window at once.
Window* findWindow(HWND hwnd);
std::vector<HWND> childrenOf(HWND parent);
std::vector<HWND> allWindows();
const std::vector<HWND>& liveWindows();
int16_t clientWidth(const Window& w);
int16_t clientHeight(const Window& w);

// Clock
DWORD clockNow();
bool clockVirtual();
void clockSetVirtual(bool on, DWORD start);
void clockAdvance(DWORD ms);

// Message queue internals
void forgetWindowMessages(HWND hwnd);
// Drops every queued posted message with this message number and wParam, to any window.
void forgetPostedMessages(UINT message, WPARAM wParam);
// How often the message loop has looked at its descriptors and timers: what was true
// of a descriptor holds until this changes.
uint64_t loopPasses();
void killWindowTimers(HWND hwnd);
int32_t msUntilNextTimer();  // -1 when no timer
// A window's timer due now (nothing when it has none of that id).
void makeTimerDue(HWND hwnd, UINT id);
void resetQueue();
void resetWindows();
void resetGdi();
void resetClipboard();

// Drawing helpers used by several files
bool rectEmpty(const RECT& r);
RECT rectUnion(const RECT& a, const RECT& b);
RECT rectIntersect(const RECT& a, const RECT& b);
FontSpec fontSpec(HFONT font);
HFONT createFont(const FontSpec& spec);
void caretForget(HWND hwnd);
void forgetWindowMenu(HWND hwnd);  // menus/menu.cpp
// Minimized or restored by ShowWindow; the system menu's commands (dialogs/frames.cpp).
void noteShowCommand(HWND hwnd, int16_t command);
void systemCommand(HWND hwnd, WPARAM command);

// The control classes, registered with the runtime's first window.
void registerControlClasses();
void registerScrollBarClass();
bool isScrollBarControl(HWND hwnd);

}  // namespace orv

// What the runtime offers its backends and the comm driver beside the backend contract
// (backend.h): descriptor watches in its message loop, and native input turned into
// the messages the product sees.
#pragma once
#include <string>

#include "orvplat/win.h"

namespace orv {

// Descriptor watching: the runtime calls `ready` from its message loop when the
// descriptor is ready for one of `events` (poll(2) bits). events 0 pauses the watch.
using FdReadyProc = void (*)(int fd, short revents, void* context);
int watchFd(int fd, short events, FdReadyProc ready, void* context);
void setWatchEvents(int watchId, short events);
void unwatchFd(int watchId);

struct FdWatch {
    int id;
    int fd;
    short events;
    FdReadyProc ready;
    void* context;
};
// For backends: the current watches, and delivery of readiness.
const FdWatch* fdWatches(int* count);
void fdReady(int watchId, short revents);

// The clock for driver threads that keep time (the virtual modem): the tick count as
// GetTickCount gives it, from any thread; whether it is the virtual clock; and a hook
// called on the window thread whenever virtual time moved (or the clock was switched),
// so that such a thread can catch up before the loop goes on.
DWORD tickCount();
bool tickCountVirtual();
using ClockMovedProc = void (*)(void* context);
int watchClock(ClockMovedProc moved, void* context);
void unwatchClock(int watchId);

// Input from a backend: queued as the messages the product sees.
void postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void setKeyDown(int16_t virtualKey, bool down);
// The user worked a scroll bar: an own bar (SB_HORZ, SB_VERT) of hwnd, or the scroll
// bar control hwnd (SB_CTL). Queued as the scroll message with the request code.
void scrollRequest(HWND hwnd, int16_t bar, WPARAM code, int16_t pos);
// The user chose item `index` of a list or combo box: queued to the control as this
// message, the long parameter one of the PICK_ kinds.
constexpr UINT WM_ORV_PICK = 0x03E0;
constexpr LPARAM PICK_SELECT = 0;  // the item alone (in a multiple list: toggled)
constexpr LPARAM PICK_DOUBLE = 1;  // a double click on it
constexpr LPARAM PICK_DROP = 2;    // combo box: the list opened (index ignored)
// The user put the focus on a control's native widget (queued to the control).
constexpr UINT WM_ORV_FOCUS = 0x03E1;
// The user typed into an edit field's native widget: the whole new text and caret.
void editTyped(HWND hwnd, const std::string& text, int16_t caret);

// Mouse messages go to the window holding the capture, in its client coordinates.
HWND mouseTarget(HWND under);
// A second click soon after the first: WM_LBUTTONDBLCLK for a window whose class asks
// for double clicks (CS_DBLCLKS), else another WM_LBUTTONDOWN.
UINT doubleClickMessage(HWND hwnd);

}  // namespace orv

// Window classes and windows: creation, destruction, placement and per-window data.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "../desktop/desktop.h"
#include "runtime.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

std::vector<WindowClass> classes;
std::vector<std::unique_ptr<Window>> windows(65536);
std::vector<HWND> live;  // handles of existing windows, in creation order
HWND lastHandle = 0;
HWND focusWindow = 0;
HWND captureWindow = 0;

int findClass(const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < classes.size(); ++i)
        if (strcasecmp(classes[i].name.c_str(), name) == 0) return static_cast<int>(i);
    return -1;
}

// Within the range the desktop gave this program, so that a handle names one window
// in every program of the desktop.
HWND allocateHandle() {
    HWND first, last;
    desktop::handleRange(&first, &last);
    for (int tries = 0; tries <= last - first; ++tries) {
        lastHandle = static_cast<HWND>(lastHandle < first || lastHandle >= last ? first : lastHandle + 1);
        if (!windows[lastHandle]) return lastHandle;
    }
    return 0;
}

bool hasOwnBar(const Window& w, int16_t bar) {
    LONG style = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    return (w.style & style) && w.bars[bar].shown();
}

void sendSize(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELONG(static_cast<WORD>(clientWidth(*w)), static_cast<WORD>(clientHeight(*w))));
}

void destroyTree(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w || w->destroying) return;
    w->destroying = true;
    if (focusWindow == hwnd) focusWindow = 0;
    if (captureWindow == hwnd) captureWindow = 0;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(hwnd)) destroyTree(child);
    killWindowTimers(hwnd);
    forgetWindowMessages(hwnd);
    caretForget(hwnd);
    forgetWindowMenu(hwnd);
    backend().destroyWindow(hwnd);
    windows[hwnd].reset();
    live.erase(std::find(live.begin(), live.end(), hwnd));
}

}  // namespace

Window* findWindow(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    return windows[hwnd].get();
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> out;
    if (parent == 0) return out;
    for (HWND h : live)
        if (windows[h]->parent == parent) out.push_back(h);
    return out;
}

std::vector<HWND> allWindows() { return live; }

const std::vector<HWND>& liveWindows() { return live; }

int16_t clientWidth(const Window& w) {
    int16_t width = static_cast<int16_t>(w.rect.right - w.rect.left);
    if (hasOwnBar(w, SB_VERT)) width = static_cast<int16_t>(width - GetSystemMetrics(SM_CXVSCROLL));
    return std::max<int16_t>(width, 0);
}

int16_t clientHeight(const Window& w) {
    int16_t height = static_cast<int16_t>(w.rect.bottom - w.rect.top);
    if (hasOwnBar(w, SB_HORZ)) height = static_cast<int16_t>(height - GetSystemMetrics(SM_CYHSCROLL));
    return std::max<int16_t>(height, 0);
}

void resetWindows() {
    for (HWND h : allWindows())
        if (findWindow(h) && findWindow(h)->parent == 0) DestroyWindow(h);
    for (HWND h : allWindows()) DestroyWindow(h);
    focusWindow = captureWindow = 0;
}

}  // namespace orv

using namespace orv;

BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0) return FALSE;
    if (findClass(wc->lpszClassName) >= 0) return FALSE;
    classes.push_back(WindowClass{wc->lpszClassName, *wc});
    return TRUE;
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
    int index = findClass(className);
    if (index < 0) return FALSE;
    for (HWND h : allWindows())
        if (findWindow(h)->classIndex == index) return FALSE;
    // Keep indexes stable for live windows: blank the entry instead of erasing it.
    classes[index].name.clear();
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
    int index = findClass(className);
    if (index < 0) return FALSE;
    if (out) *out = classes[index].wc;
    return TRUE;
}

HWND CreateWindow(const char* className, const char* title, LONG style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
    registerControlClasses();
    int index = findClass(className);
    if (index < 0) return 0;
    if ((style & WS_CHILD) && !findWindow(parent)) return 0;
    HWND hwnd = allocateHandle();
    if (!hwnd) return 0;
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = 640, height = 480;

    auto w = std::make_unique<Window>();
    w->hwnd = hwnd;
    w->classIndex = index;
    w->proc = classes[index].wc.lpfnWndProc;
    w->parent = findWindow(parent) ? parent : 0;
    w->id = (style & WS_CHILD) ? static_cast<int16_t>(menuOrId) : 0;
    w->style = style;
    w->rect = RECT{x, y, static_cast<int16_t>(x + width), static_cast<int16_t>(y + height)};
    w->title = title ? title : "";
    w->extra.assign(static_cast<size_t>(classes[index].wc.cbWndExtra), 0);
    w->visible = (style & WS_VISIBLE) != 0;
    windows[hwnd] = std::move(w);
    live.push_back(hwnd);
    backend().createWindow(hwnd, windows[hwnd]->parent, windows[hwnd]->rect, windows[hwnd]->visible,
                           title ? title : "");

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = style;
    cs.lpszName = title;
    cs.lpszClass = className;
    // Owned by a window of another program: kept above it there too.
    if (!(style & WS_CHILD) && parent && !findWindow(parent) && desktop::foreign(parent))
        backend().setForeignOwner(hwnd, static_cast<uint32_t>(desktop::query(parent, desktop::qNativeId, 0)));
    windows[hwnd]->creating = true;
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (!IsWindow(hwnd)) return 0;
    sendSize(hwnd);
    if (!IsWindow(hwnd)) return 0;
    windows[hwnd]->creating = false;
    if (windows[hwnd]->visible) InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    destroyTree(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    if (findWindow(hwnd)) return TRUE;
    return desktop::foreign(hwnd) && desktop::query(hwnd, desktop::qIsWindow, 0) ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w && desktop::foreign(hwnd)) return static_cast<HWND>(desktop::query(hwnd, desktop::qGetParent, 0));
    return w ? w->parent : 0;
}

int16_t GetDlgCtrlID(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->id : 0;
}

int16_t GetClassName(HWND hwnd, char* buffer, int16_t size) {
    Window* w = findWindow(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    const std::string& name = classes[w->classIndex].wc.lpszClassName;
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

LONG GetWindowLong(HWND hwnd, int16_t index) {
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    if (index == GWL_STYLE) return w->style;
    if (index == GWW_ID) return w->id;
    if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size()) return 0;
    LONG value;
    std::memcpy(&value, &w->extra[static_cast<size_t>(index)], 4);
    return value;
}

LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) {
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    LONG old = GetWindowLong(hwnd, index);
    if (index == GWL_STYLE) {
        w->style = value;
        return old;
    }
    if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size()) return 0;
    std::memcpy(&w->extra[static_cast<size_t>(index)], &value, 4);
    return old;
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
    Window* w = findWindow(hwnd);
    if (!w) return 0;
    if (index == GWW_ID) return static_cast<WORD>(w->id);
    if (index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
    WORD value;
    std::memcpy(&value, &w->extra[static_cast<size_t>(index)], 2);
    return value;
}

WORD SetWindowWord(HWND hwnd, int16_t index, WORD value) {
    Window* w = findWindow(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index) + 2 > w->extra.size()) return 0;
    WORD old = GetWindowWord(hwnd, index);
    std::memcpy(&w->extra[static_cast<size_t>(index)], &value, 2);
    return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->proc : nullptr;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
    Window* w = findWindow(hwnd);
    if (!w || !proc) return nullptr;
    WNDPROC old = w->proc;
    w->proc = proc;
    return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = findWindow(hwnd);
    if (!w || !rect) return FALSE;
    RECT r = w->rect;
    for (Window* p = findWindow(w->parent); p; p = findWindow(p->parent)) {
        r.left = static_cast<int16_t>(r.left + p->rect.left);
        r.right = static_cast<int16_t>(r.right + p->rect.left);
        r.top = static_cast<int16_t>(r.top + p->rect.top);
        r.bottom = static_cast<int16_t>(r.bottom + p->rect.top);
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = findWindow(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, clientWidth(*w), clientHeight(*w)};
    return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        int16_t width = static_cast<int16_t>(r.right - r.left), height = static_cast<int16_t>(r.bottom - r.top);
        r = RECT{x, y, static_cast<int16_t>(x + width), static_cast<int16_t>(y + height)};
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = static_cast<int16_t>(r.left + std::max<int16_t>(cx, 0));
        r.bottom = static_cast<int16_t>(r.top + std::max<int16_t>(cy, 0));
    }
    bool sized =
        (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    backend().placeWindow(hwnd, r, w->visible);
    if (sized) {
        if (!(flags & SWP_NOREDRAW)) InvalidateRect(hwnd, nullptr, TRUE);
        sendSize(hwnd);
    }
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint) {
    return SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int16_t command) {
    if (!findWindow(hwnd) && desktop::foreign(hwnd))
        return static_cast<BOOL>(desktop::query(hwnd, desktop::qShowWindow, command));
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    bool was = w->visible;
    w->visible = command != SW_HIDE;
    backend().placeWindow(hwnd, w->rect, w->visible);
    noteShowCommand(hwnd, command);
    if (w->visible && !was) InvalidateRect(hwnd, nullptr, TRUE);
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w && w->visible ? TRUE : FALSE;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    w->title = text ? text : "";
    backend().setTitle(hwnd, w->title.c_str());
    return TRUE;
}

int16_t GetWindowText(HWND hwnd, char* buffer, int16_t size) {
    Window* w = findWindow(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    size_t n = std::min(w->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

HWND SetFocus(HWND hwnd) {
    if (hwnd && !findWindow(hwnd) && desktop::foreign(hwnd))
        return static_cast<HWND>(desktop::query(hwnd, desktop::qSetFocus, 0));
    HWND old = focusWindow;
    if (hwnd == old) return old;
    if (hwnd && !findWindow(hwnd)) return 0;
    focusWindow = hwnd;
    backend().focusChanged(hwnd);
    if (old && findWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
    if (hwnd && findWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return focusWindow; }

HWND SetCapture(HWND hwnd) {
    HWND old = captureWindow;
    captureWindow = findWindow(hwnd) ? hwnd : 0;
    return old;
}

void ReleaseCapture() { captureWindow = 0; }
HWND GetCapture() { return captureWindow; }

HWND orv::mouseTarget(HWND under) { return captureWindow ? captureWindow : under; }

UINT orv::doubleClickMessage(HWND hwnd) {
    Window* w = findWindow(hwnd);
    bool wants = w && w->classIndex >= 0 && (classes[w->classIndex].wc.style & CS_DBLCLKS);
    return wants ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        HBRUSH brush = classes[w->classIndex].wc.hbrBackground;
        if (!brush) return 0;
        HDC dc = GetDC(hwnd);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, brush);
        ReleaseDC(hwnd, dc);
        return 1;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND: systemCommand(hwnd, wParam); return 0;
    default: return 0;
    }
}

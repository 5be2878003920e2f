// The caret (one per program, owned by a window) and the windows' own scroll bars.
#include "../core/runtime.h"

namespace orv {
namespace {
CaretState caret;
int hideCount = 0;  // ShowCaret and HideCaret nest, as on the classic platform

CaretState published;

// The backend hears of changes only: a program hides and shows the caret around
// every paint, often when it is hidden already.
void publish() {
    caret.visible = caret.owner && hideCount == 0;
    if (caret.owner == published.owner && caret.x == published.x && caret.y == published.y &&
        caret.width == published.width && caret.height == published.height && caret.visible == published.visible)
        return;
    published = caret;
    backend().caretChanged(caret);
}
}  // namespace

void caretForget(HWND hwnd) {
    if (caret.owner != hwnd) return;
    caret = CaretState{};
    hideCount = 0;
    publish();
}

}  // namespace orv

using namespace orv;

void CreateCaret(HWND hwnd, HANDLE, int16_t width, int16_t height) {
    if (!IsWindow(hwnd)) return;
    caret = CaretState{};
    caret.owner = hwnd;
    caret.width = width > 0 ? width : 1;
    caret.height = height > 0 ? height : 16;
    hideCount = 1;  // a new caret is hidden until shown
    publish();
}

void DestroyCaret() {
    caret = CaretState{};
    hideCount = 0;
    publish();
}

void ShowCaret(HWND hwnd) {
    if (!caret.owner || (hwnd && hwnd != caret.owner)) return;
    if (hideCount > 0) --hideCount;
    publish();
}

void HideCaret(HWND hwnd) {
    if (!caret.owner || (hwnd && hwnd != caret.owner)) return;
    ++hideCount;
    publish();
}

void SetCaretPos(int16_t x, int16_t y) {
    if (!caret.owner) return;
    caret.x = x;
    caret.y = y;
    publish();
}

void GetCaretPos(POINT* point) {
    if (point) *point = POINT{caret.x, caret.y};
}

namespace {
// The bar that (hwnd, bar) names: an own bar, or the one bar of a scroll bar control.
ScrollBarState* findBar(HWND hwnd, int16_t bar) {
    Window* w = findWindow(hwnd);
    if (!w) return nullptr;
    if (bar == SB_HORZ || bar == SB_VERT) return &w->bars[bar];
    if (bar == SB_CTL && isScrollBarControl(hwnd)) return &w->bars[SB_CTL];
    return nullptr;
}
// The backend is told whether the window's style asks for an own bar at all.
void showBar(HWND hwnd, int16_t bar, ScrollBarState& s) {
    Window* w = findWindow(hwnd);
    if (w && bar != SB_CTL) s.styled = (w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    backend().scrollBarChanged(hwnd, bar, s);
}
}  // namespace

int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL) {
    ScrollBarState* found = findBar(hwnd, bar);
    if (!found) return 0;
    ScrollBarState& s = *found;
    int16_t old = s.pos;
    s.pos = pos < s.minPos ? s.minPos : (pos > s.maxPos ? s.maxPos : pos);
    showBar(hwnd, bar, s);
    return old;
}

int16_t GetScrollPos(HWND hwnd, int16_t bar) {
    ScrollBarState* s = findBar(hwnd, bar);
    return s ? s->pos : 0;
}

void SetScrollRange(HWND hwnd, int16_t bar, int16_t minPos, int16_t maxPos, BOOL) {
    ScrollBarState* found = findBar(hwnd, bar);
    if (!found) return;
    ScrollBarState& s = *found;
    s.minPos = minPos;
    s.maxPos = maxPos < minPos ? minPos : maxPos;
    // A range to scroll through gives a window its own bar, as on the classic platform,
    // whether or not it was created with the bar's style; an empty range hides it.
    if (s.maxPos > s.minPos && bar != SB_CTL)
        if (Window* w = findWindow(hwnd)) w->style |= bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
    if (s.pos < s.minPos) s.pos = s.minPos;
    if (s.pos > s.maxPos) s.pos = s.maxPos;
    showBar(hwnd, bar, s);
}

void GetScrollRange(HWND hwnd, int16_t bar, int16_t* minPos, int16_t* maxPos) {
    ScrollBarState* s = findBar(hwnd, bar);
    int16_t lo = s ? s->minPos : 0, hi = s ? s->maxPos : 0;
    if (minPos) *minPos = lo;
    if (maxPos) *maxPos = hi;
}

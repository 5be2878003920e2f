// Scroll requests from the bars and the paging keys.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "orvplat/win.h"
#include "render.h"
#include "view_scroll.h"

namespace orvobj {

namespace {

// A "line" moves a whole window of rows: terminal users page through the scroll-back.
int16_t verticalTarget(const CommObject* o, WPARAM request, int16_t thumb) {
    int16_t oldest = static_cast<int16_t>(-o->screen.scrollRows);
    int16_t last = lastTopLine(o);
    switch (request) {
    case SB_LINEUP:
    case SB_PAGEUP: return std::max<int16_t>(static_cast<int16_t>(o->view.topLine - o->view.fullRows), oldest);
    case SB_LINEDOWN:
    case SB_PAGEDOWN: return std::min<int16_t>(static_cast<int16_t>(o->view.topLine + o->view.fullRows), last);
    case SB_TOP: return oldest;
    case SB_BOTTOM: return last;
    // The released thumb places the view; dragging it does not move the view yet.
    case SB_THUMBPOSITION: return std::clamp<int16_t>(thumb, oldest, std::max(oldest, last));
    default: return o->view.topLine;
    }
}

int16_t horizontalTarget(const CommObject* o, WPARAM request, int16_t thumb) {
    int16_t last = lastLeftColumn(o);
    int16_t left = o->view.leftColumn;
    switch (request) {
    case SB_LINELEFT: return left > 0 ? static_cast<int16_t>(left - 1) : left;
    case SB_LINERIGHT: return left < last ? static_cast<int16_t>(left + 1) : left;
    case SB_PAGELEFT: return std::max<int16_t>(static_cast<int16_t>(left - o->view.fullColumns), 0);
    case SB_PAGERIGHT: return std::min<int16_t>(static_cast<int16_t>(left + o->view.fullColumns), last);
    // The view never shows columns left of 0 or past the last full window.
    case SB_THUMBPOSITION: return std::clamp<int16_t>(thumb, 0, std::max<int16_t>(last, 0));
    case SB_LEFT: return 0;
    case SB_RIGHT: return last;
    default: return left;
    }
}

}  // namespace

void ScrollVertically(CommObject* o, WPARAM request, int16_t thumb) {
    int16_t p = verticalTarget(o, request, thumb);
    SetScrollPos(o->view.vScrollWindow, verticalBar(o), p, TRUE);
    if (p == o->view.topLine) return;
    moveView(o, p, o->view.leftColumn);
}

void ScrollByWheel(CommObject* o, int16_t turned) {
    // A fine-grained wheel turns by parts of a notch: they add up per control.
    static std::map<HWND, int> rest;
    int turn = rest[o->window] + turned;
    int notches = turn / WHEEL_DELTA;
    rest[o->window] = turn % WHEEL_DELTA;
    if (notches == 0) return;
    // A page a notch with Shift, as the bar's own steps; else three lines a notch,
    // placed as the bar's thumb places the view.
    if (GetKeyState(VK_SHIFT) < 0) {
        for (int i = 0; i < std::abs(notches); ++i) ScrollVertically(o, notches > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return;
    }
    int16_t oldest = static_cast<int16_t>(-o->screen.scrollRows);
    int target = std::clamp(o->view.topLine - 3 * notches, int{oldest}, int{std::max(oldest, lastTopLine(o))});
    ScrollVertically(o, SB_THUMBPOSITION, static_cast<int16_t>(target));
}

void ScrollHorizontally(CommObject* o, WPARAM request, int16_t thumb) {
    int16_t p = horizontalTarget(o, request, thumb);
    SetScrollPos(o->view.hScrollWindow, horizontalBar(o), p, TRUE);
    if (p == o->view.leftColumn) return;
    moveView(o, o->view.topLine, p);
}

}  // namespace orvobj

// The exports over how the control shows its screen: the emulation (which sizes the
// window and the grid), colours and their filter, following the cursor, sizing, and
// the bars that show the view position.
#include "../record/property_access.h"
#include "../terminal/render.h"
#include "../terminal/screen.h"
#include "../terminal/xterm.h"
#include "orvplat/win.h"

using orvobj::AutoSizeWindow, orvobj::CommObject, orvobj::ResizeScreen, orvobj::ScreenState;
using orvobj::emNone, orvobj::findCommObject, orvobj::getField, orvobj::kXtermEmulation;
using orvobj::library, orvobj::scrollBarControl, orvobj::scrollBarOwnHorizontal;
using orvobj::scrollBarOwnVertical, orvobj::setField, orvobj::xtermFollowWindow;
using orvobj::TerminalState, orvobj::TrackCursor, orvobj::UpdateScrollBars, orvobj::ViewState;

ORVAPI int16_t GETEMULATION(HWND c) { return getField(c, &CommObject::terminal, &TerminalState::emulation); }
ORVAPI int16_t SETEMULATION(HWND control, int16_t e) {
    CommObject* o = findCommObject(control);
    if (!o || e == o->terminal.emulation) return o ? o->terminal.emulation : 0;
    if (e == emNone) {
        o->terminal.emulation = emNone;
        const SIZE& icon = library().iconModeSize;
        SetWindowPos(control, 0, 0, 0, icon.cx, icon.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateScrollBars(o);
        InvalidateRect(control, nullptr, TRUE);
    } else if (o->terminal.emulation == emNone) {
        o->terminal.emulation = e;
        SetWindowPos(control, 0, 0, 0, static_cast<int16_t>(o->view.savedWidth),
                     static_cast<int16_t>(o->view.savedHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!(o = findCommObject(control))) return 0;
        ResizeScreen(o, o->screen.columns, o->screen.rows);
        InvalidateRect(control, nullptr, FALSE);
    } else {
        o->terminal.emulation = e;  // the escape state carries on
    }
    // Emulation 5's screen is as large as the window.
    if (e == kXtermEmulation) xtermFollowWindow(o);
    return e;
}

ORVAPI int16_t GETCOLOR(HWND c) { return getField(c, &CommObject::screen, &ScreenState::color); }
ORVAPI int16_t SETCOLOR(HWND c, int16_t v) { return setField(c, &CommObject::screen, &ScreenState::color, v); }

ORVAPI int16_t GETCOLORFILTER(HWND c) { return getField(c, &CommObject::view, &ViewState::colorFilter); }
ORVAPI void SETCOLORFILTER(HWND control, int16_t filter) {
    CommObject* o = findCommObject(control);
    if (!o || o->view.colorFilter == filter) return;
    o->view.colorFilter = filter;
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

ORVAPI int16_t GETAUTOSCROLL(HWND c) { return getField(c, &CommObject::view, &ViewState::autoScroll); }
ORVAPI int16_t SETAUTOSCROLL(HWND control, int16_t on) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->view.autoScroll = on;
    TrackCursor(o, 0);
    return on;
}

ORVAPI int16_t GETAUTOSIZE(HWND c) { return getField(c, &CommObject::view, &ViewState::autoSize); }
ORVAPI int16_t SETAUTOSIZE(HWND control, int16_t mode) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    o->view.autoSize = mode;
    AutoSizeWindow(o);
    return mode;
}

// The new bar takes over at the next scroll-bar update.
ORVAPI void SETVSCROLLBAR(HWND control, HWND bar, int16_t) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    o->view.vScrollWindow = bar ? bar : control;
    o->view.vScrollKind = bar ? scrollBarControl : scrollBarOwnVertical;
}

ORVAPI void SETHSCROLLBAR(HWND control, HWND bar, int16_t) {
    CommObject* o = findCommObject(control);
    if (!o) return;
    o->view.hScrollWindow = bar ? bar : control;
    o->view.hScrollKind = bar ? scrollBarControl : scrollBarOwnHorizontal;
}

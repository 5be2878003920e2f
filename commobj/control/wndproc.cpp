// The window procedure of comm controls: the record's life, the driver's notifications
// and the polling timer, keys, painting, sizing, fonts, focus, scrolling and the mouse.
#include <cstdlib>
#include <cstring>

#include "../terminal/capture.h"
#include "../terminal/render.h"
#include "../terminal/screen.h"
#include "../terminal/selection.h"
#include "../terminal/view_scroll.h"
#include "../terminal/xterm.h"
#include "library_internal.h"
#include "orvplat/win.h"
#include "port.h"
#include "transfer_client/transfer_client.h"

namespace orvobj {

namespace {

// Ties a CommObject to each control window: created at WM_CREATE, looked up for later messages,
// freed at WM_DESTROY. Received bytes are picked up after a driver notification, a polling tick or
// a continuation, and either go through receiveLoop or raise a receive event. Typed keys go the
// other way, through sendWithEcho. Steps that can run event handlers or resize the window may end
// with the control destroyed, so handlers look the record up again before using it further.
void setDefaults(CommObject* o, HWND control) {
    o->window = control;
    o->port.portNumber = 1;
    o->port.dtrEnable = -1;
    o->port.inBufferSize = 2048;
    o->port.pollInterval = 55;
    o->port.outBufferSize = 2048;
    o->port.parityReplace = -1;
    o->port.rtsEnable = -1;
    o->port.baudRate = 9600;
    o->port.dataBits = 8;
    o->transfer.autoZmodem = 1;
    o->view.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    o->screen.color = 7;
    o->view.autoSize = 2;
    o->view.savedWidth = 840;
    o->view.savedHeight = 840;
    o->capture.captureFile = HFILE_ERROR;
    o->modem.lookupTimeout = 10000;
    o->modem.dialTimeout = 30000;
    o->view.vScrollKind = scrollBarOwnVertical;
    o->view.hScrollKind = scrollBarOwnHorizontal;
    o->view.vScrollWindow = control;
    o->view.hScrollWindow = control;
}

// Each failure undoes what went before and returns -1, which makes window creation fail.
LRESULT onCreate(HWND control) {
    // Zeroed memory supplies every default that setDefaults leaves out, such as portOpen and
    // timerId.
    auto* o = static_cast<CommObject*>(std::calloc(1, sizeof(CommObject)));
    if (!o) return -1;
    if (!attachCommObject(control, o)) {
        std::free(o);
        return -1;
    }
    setDefaults(o, control);
    MeasureCell(o);
    // On failure the record is detached before it is freed, so no later lookup can return a dead
    // pointer.
    if (ResizeScreen(o, 80, 24) != 1) {
        detachCommObject(control);
        releaseScreen(o);
        std::free(o);
        return -1;
    }
    storeModemLine(o, kBuiltInModemLine);
    // Identity mapping, so byte 65 stays 65; the zeroed table would turn every byte into 0.
    for (int i = 0; i < 256; ++i) o->terminal.translationTable[i] = static_cast<uint8_t>(i);
    // Starts latched so that polling raises no send event for a queue that was never filled;
    // updateLatches clears it once more than sThreshold bytes are waiting.
    o->port.sendLatched = 1;
    return 0;
}

void onDestroy(HWND control, CommObject* o) {
    if (o->port.timerId) {
        KillTimer(control, static_cast<UINT>(o->port.timerId));
        o->port.timerId = 0;
    }
    if (o->port.portOpen) {
        FlushComm(o->port.commId, 0);
        FlushComm(o->port.commId, 1);
        CloseComm(o->port.commId);
        o->port.portOpen = 0;
    }
    // The remaining rows are handed to the capture while the screen still exists and the capture
    // file is still open; releasing or closing earlier would lose them.
    CaptureVisibleRows(o, o->screen.rows);
    releaseXterm(o);
    releaseScreen(o);
    if (o->capture.captureFile != HFILE_ERROR) {
        flushCapture(o);
        _lclose(o->capture.captureFile);
        o->capture.captureFile = HFILE_ERROR;
    }
    freeNameQueue(o);
    detachCommObject(control);
    std::free(o);
}

LRESULT onSize(HWND control, CommObject* o, UINT message, WPARAM wParam, LPARAM lParam) {
    if (o->terminal.emulation != emNone) {
        AutoSizeWindow(o);
        if (!(o = findCommObject(control))) return 0;
        RECT r{};
        GetWindowRect(control, &r);
        o->view.savedWidth = r.right - r.left;
        o->view.savedHeight = r.bottom - r.top;
        if (o->terminal.emulation == kXtermEmulation) xtermFollowWindow(o);
        UpdateScrollBars(o);
        return DefWindowProc(control, message, wParam, lParam);
    }
    // Without an emulation the control keeps the size of an icon.
    const SIZE& icon = library().iconModeSize;
    // SetWindowPos brings another WM_SIZE; that one finds the icon's size already in place and
    // goes to the default procedure, which ends the recursion.
    if (LOWORD(lParam) != icon.cx || HIWORD(lParam) != icon.cy) {
        SetWindowPos(control, 0, 0, 0, icon.cx, icon.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    return DefWindowProc(control, message, wParam, lParam);
}

void onPaint(HWND control, CommObject* o) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control, &ps);
    if (o->terminal.emulation == emNone) {
        DrawIcon(dc, 0, 0, library().controlIcon);
    } else if (o->view.charHeight > 0) {
        // Rows are relative to topLine, which is negative in the scroll-back, and count includes
        // one spare row. With h 16, topLine -3 and a rectangle from 40 to 70, first is 2 - 3 = -1
        // and count is 5 - 2 + 1 = 4.
        int16_t h = o->view.charHeight;
        int16_t first = static_cast<int16_t>(ps.rcPaint.top / h + o->view.topLine);
        int16_t count = static_cast<int16_t>((ps.rcPaint.bottom + h - 1) / h - ps.rcPaint.top / h + 1);
        PaintRows(o, dc, first, count);
    }
    EndPaint(control, &ps);
}

// Measures the new cell before scroll bars and window size are adjusted to it, then repaints at
// once; the redraw flag in the message's lParam is not consulted.
void onSetFont(HWND control, CommObject* o, WPARAM font) {
    o->view.font = static_cast<HFONT>(font);
    MeasureCell(o);
    UpdateScrollBars(o);
    AutoSizeWindow(o);
    if (!(o = findCommObject(control))) return;
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    // UpdateWindow paints synchronously, which sends messages, hence another lookup before the
    // caret is placed.
    if ((o = findCommObject(control))) PlaceCaret(o);
}

// The qualified name is needed: unqualified, this function would hide the outer one that takes the
// mode.
bool processesReceived(const CommObject* o) { return orvobj::processesReceived(o->port.autoProcess); }

// The driver's notification: word parameter the port id, low word of the long
// parameter the receive, transmit and event bits.
LRESULT onCommNotify(HWND control, CommObject* o, WPARAM commId, LPARAM lParam) {
    if (o->transfer.transferDirection != 0) return 0;  // the transfer server owns the port
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
    if (!(o = findCommObject(control))) return 0;
    UINT bits = LOWORD(lParam);
    // While a continuation is set, the receive bit is left to it: answering every
    // notification would keep the queue from ever emptying, and painting and timers
    // come only after the posted messages.
    if ((bits & CN_RECEIVE) && !(processesReceived(o) && o->port.receiveContinues)) {
        // With processing on, the bytes are read here; otherwise they stay queued and the program
        // gets a receive event. Passing false leaves the latch out, so each notification that
        // finds the threshold reached raises one.
        if (processesReceived(o)) receiveLoop(control);
        else if (!receiveEventCheck(control, stat, false)) return 0;
        if (!(o = findCommObject(control))) return 0;
        armNotification(o);
    }
    // stat still holds the counts taken before the receive step. A false result means the control
    // is gone.
    if ((bits & CN_TRANSMIT) && !sendEventCheck(control, stat, false)) return 0;
    if (bits & CN_EVENT) reportCommErrorsNow(control);
    if (IsWindow(control)) checkLineEvents(control, static_cast<int16_t>(commId));
    return 0;
}

// The rest of a backlog the receive path left queued.
void onReceiveContinuation(HWND control, CommObject* o) {
    // The posted message and the timer both lead here, so whichever comes first cancels the timer.
    KillTimer(control, kReceiveContinuationTimerId);
    // Cleared before the early return below; left set, it would make onCommNotify ignore receive
    // bits while processing is on.
    o->port.receiveContinues = 0;
    if (o->transfer.transferDirection != 0 || !o->port.portOpen || !processesReceived(o)) return;
    receiveLoop(control);
}

// The polling timer.
void onPollTimer(HWND control, CommObject* o) {
    if (o->transfer.transferDirection != 0 || !o->port.portOpen) return;
    COMSTAT stat;
    reportCommErrors(control, queryPort(o, &stat));
    if (!(o = findCommObject(control))) return;
    // Without processing the latch applies: with a threshold of 10 and 12 bytes left waiting, the
    // first tick raises the event and later ticks stay silent until updateLatches sees fewer than
    // 10.
    if (processesReceived(o)) receiveLoop(control);
    else if (!receiveEventCheck(control, stat, true)) return;
    if (!sendEventCheck(control, stat, true)) return;
    if ((o = findCommObject(control))) checkLineEvents(control, o->port.commId);
}

void sendBytes(HWND control, const char* bytes, int16_t count) {
    sendWithEcho(control, reinterpret_cast<const uint8_t*>(bytes), count);
}

// Keys that send a sequence (with keystrokes processed and an emulation other than
// TTY). Returns true when the key was Page Up or Page Down, which only scroll.
bool onKey(HWND control, CommObject* o, WPARAM key) {
    // False does not mean unused: the arrows return it after sending, and the window procedure
    // then goes on to TrackCursor. Paging returns true to skip that step, so the view stays where
    // it was scrolled.
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT: ScrollVertically(o, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0); return true;
    case VK_HOME:
        if (GetKeyState(VK_CONTROL) < 0 && o->terminal.emulation != emVt52) sendBytes(control, "\x1b[2J", 4);
        return false;
    case VK_LEFT: sendBytes(control, "\x1b[D", 3); return false;
    case VK_UP: sendBytes(control, "\x1b[A", 3); return false;
    case VK_RIGHT: sendBytes(control, "\x1b[C", 3); return false;
    case VK_DOWN: sendBytes(control, "\x1b[B", 3); return false;
    default: return false;
    }
}

constexpr int16_t kAltKey = 0x12;

XtermModifiers heldModifiers() {
    return {GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(kAltKey) < 0};
}

// Emulation 5's keys, as xterm sends them. Shift with Page Up or Page Down pages the
// view, as in xterm; the keys alone go to the program. True when the key was handled.
bool onXtermKey(HWND control, CommObject* o, WPARAM key) {
    XtermModifiers mods = heldModifiers();
    // Shift must be the only modifier; with Ctrl or Alt added, the key goes to xtermKeyBytes and
    // so to the program.
    if ((key == VK_PRIOR || key == VK_NEXT) && mods.shift && !mods.ctrl && !mods.alt) {
        ScrollVertically(o, key == VK_PRIOR ? SB_PAGEUP : SB_PAGEDOWN, 0);
        return true;
    }
    char bytes[32];
    size_t n = xtermKeyBytes(o, key, mods, bytes, sizeof bytes);
    // Zero bytes means nothing is sent here; a text key arrives separately as WM_CHAR.
    if (n > 0) sendBytes(control, bytes, static_cast<int16_t>(n));
    return false;
}

void onChar(HWND control, CommObject* o, WPARAM c) {
    if (o->port.autoProcess != autoProcessReceivedAndKeys) return;
    // While the view is scrolled back, the first ESC is used up here and not sent; pressed again
    // at the bottom it goes out.
    if (c == 27 && o->view.topLine < 0) {
        TrackCursor(o, 2);  // ESC brings the view back from the scroll-back
        return;
    }
    uint8_t b = static_cast<uint8_t>(c);
    if (o->terminal.emulation == kXtermEmulation) {
        char bytes[8];
        size_t n = xtermCharBytes(b, b == 0x08, heldModifiers(), bytes, sizeof bytes);
        sendBytes(control, bytes, static_cast<int16_t>(n));
        return;
    }
    sendWithEcho(control, &b, 1);
}

}  // namespace

}  // namespace orvobj

using orvobj::CommObject, orvobj::PlaceCaret, orvobj::ScrollByWheel, orvobj::ScrollHorizontally;
using orvobj::emTty, orvobj::findCommObject, orvobj::isTransferMessage;
using orvobj::kReceiveContinuationMessage, orvobj::kReceiveContinuationTimerId;
using orvobj::kXtermEmulation, orvobj::onChar, orvobj::onCommNotify, orvobj::onCreate;
using orvobj::onDestroy, orvobj::onKey, orvobj::onPaint, orvobj::onPollTimer;
using orvobj::onReceiveContinuation, orvobj::onSetFont, orvobj::onSize, orvobj::onXtermKey;
using orvobj::pastePrimarySelection, orvobj::selectionDoubleClick, orvobj::selectionMouseDown;
using orvobj::ScrollVertically, orvobj::TrackCursor, orvobj::autoProcessReceivedAndKeys;
using orvobj::selectionMouseMove, orvobj::selectionMouseUp, orvobj::transferMessage;

ORVAPI LRESULT COMMCONTROLWNDPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handled before the lookup, since no record exists until onCreate attaches one.
    if (message == WM_CREATE) {
        if (onCreate(control) == -1) return -1;
        return DefWindowProc(control, message, wParam, lParam);
    }
    if (isTransferMessage(message)) return transferMessage(control, message, wParam, lParam);
    CommObject* o = findCommObject(control);
    switch (message) {
    case WM_DESTROY:
        if (!o) return 0;
        onDestroy(control, o);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_SIZE: return o ? onSize(control, o, message, wParam, lParam) : 0;
    case WM_PAINT:
        if (!o) return DefWindowProc(control, message, wParam, lParam);
        onPaint(control, o);
        return 0;
    case WM_ERASEBKGND: return 1;  // painting covers every pixel
    case WM_SETFONT:
        if (o) onSetFont(control, o, wParam);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_GETFONT: return o ? o->view.font : 0;
    case WM_SETFOCUS:
        if (o) {
            // Width 0 asks Windows for the border width. The caret is placed before ShowCaret, so
            // it does not flash at a stale position.
            CreateCaret(control, 0, 0, o->view.charHeight);
            o->view.hasFocus = 1;
            PlaceCaret(o);
            ShowCaret(control);
        }
        return DefWindowProc(control, message, wParam, lParam);
    case WM_KILLFOCUS:
        if (o) {
            HideCaret(control);
            DestroyCaret();
            o->view.hasFocus = 0;
        }
        return DefWindowProc(control, message, wParam, lParam);
    case WM_COMMNOTIFY: return o ? onCommNotify(control, o, wParam, lParam) : 0;
    case WM_TIMER:
        if (!o) return 0;
        // Two timers share this message: the continuation's fixed id and the poll id kept in the
        // record.
        if (wParam == kReceiveContinuationTimerId) {
            onReceiveContinuation(control, o);
            return 0;
        }
        if (o->port.timerId == 0 || wParam != static_cast<WPARAM>(o->port.timerId))
            return DefWindowProc(control, message, wParam, lParam);
        onPollTimer(control, o);
        // An event handler may have destroyed the control during the poll; the dead handle must
        // not reach DefWindowProc.
        if (!IsWindow(control)) return 0;
        return DefWindowProc(control, message, wParam, lParam);
    case WM_KEYDOWN:
        if (!o) return 0;
        // Key sequences are sent in the received-and-keys mode alone. In other modes the key still
        // moves on to TrackCursor and the default procedure.
        if (o->port.autoProcess == autoProcessReceivedAndKeys && o->terminal.emulation == kXtermEmulation) {
            if (onXtermKey(control, o, wParam)) return 0;
        } else if (o->port.autoProcess == autoProcessReceivedAndKeys && o->terminal.emulation != emTty &&
                   onKey(control, o, wParam)) {
            return 0;
        }
        if (!(o = findCommObject(control))) return 0;
        TrackCursor(o, 1);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_CHAR:
        if (!o) return 0;
        onChar(control, o, wParam);
        if (!(o = findCommObject(control))) return 0;
        TrackCursor(o, 1);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_GETDLGCODE: return 4;  // all keys: dialogs pass arrows, tabs and Enter to the control
    case WM_VSCROLL:
        if (o) ScrollVertically(o, wParam, static_cast<int16_t>(LOWORD(lParam)));
        return DefWindowProc(control, message, wParam, lParam);
    case WM_HSCROLL:
        if (o) ScrollHorizontally(o, wParam, static_cast<int16_t>(LOWORD(lParam)));
        return DefWindowProc(control, message, wParam, lParam);
    case WM_LBUTTONDOWN:
        if (!o) return 0;
        // Signed casts keep positions left of or above the window negative: a low word of 0xFFFB
        // is -5.
        selectionMouseDown(control, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)),
                           (wParam & MK_SHIFT) != 0);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (o) selectionMouseMove(control, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        return DefWindowProc(control, message, wParam, lParam);
    case WM_LBUTTONUP:
        if (!o) return 0;
        selectionMouseUp(control);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        if (o)
            selectionDoubleClick(control, static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
        return DefWindowProc(control, message, wParam, lParam);
    case WM_MBUTTONUP:
        if (o) pastePrimarySelection(control);
        return DefWindowProc(control, message, wParam, lParam);
    case WM_MOUSEWHEEL:
        if (o) ScrollByWheel(o, static_cast<int16_t>(wParam));
        return 0;
    case kReceiveContinuationMessage:
        if (o) onReceiveContinuation(control, o);
        return 0;
    default: return DefWindowProc(control, message, wParam, lParam);
    }
}

// The progress window: a modeless dialog that shows what the report services set.
// Cancel, Escape and closing it set the cancel flag; the frame destroys it at the end.
#include "frame/progress_window.h"

#include "orvplat/win.h"

namespace orv::xfer {

const char* progressTemplate(int resource);

namespace {

ServerState* shown = nullptr;  // one transfer per run: the window's record
int32_t barDrawnFill = -1;     // the filled width the bar shows, -1 before it was drawn

void cancel() {
    if (shown) shown->link.cancelFlag = 1;
}

void fill(HDC dc, int16_t x, int16_t y, int16_t w, int16_t h, HBRUSH brush) {
    RECT r{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
    FillRect(dc, &r, brush);
}

// Grey top and left edges, white right and bottom ones, the inside in colour.
void sunkenPanel(HDC dc, int16_t x, int16_t y, int16_t w, int16_t h, COLORREF colour) {
    if (w <= 0 || h <= 0) return;
    auto grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    fill(dc, x, y, static_cast<int16_t>(w - 1), 1, grey);
    fill(dc, x, y, 1, static_cast<int16_t>(h - 1), grey);
    fill(dc, static_cast<int16_t>(x + w - 1), y, 1, h, white);
    fill(dc, x, static_cast<int16_t>(y + h - 1), w, 1, white);
    HBRUSH inside = CreateSolidBrush(colour);
    fill(dc, static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), static_cast<int16_t>(w - 2),
         static_cast<int16_t>(h - 2), inside);
    DeleteObject(inside);
}

void drawBar(HDC dc, const RECT& item) {
    uint32_t w = static_cast<uint32_t>(item.right), h = static_cast<uint32_t>(item.bottom);
    auto filled = static_cast<int16_t>(shown ? progressFill(w, shown->bytesDone, shown->totalSize) : 0);
    barDrawnFill = filled;
    sunkenPanel(dc, filled, 0, static_cast<int16_t>(w - filled), static_cast<int16_t>(h), RGB(127, 127, 127));
    sunkenPanel(dc, 0, 0, static_cast<int16_t>(filled - 1), static_cast<int16_t>(h), RGB(0, 0, 127));
}

BOOL progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE: cancel(); return TRUE;
    case WM_COMMAND:
        if (wParam == IDCANCEL) cancel();
        if (wParam == 1004 && shown && shown->progressOwner)
            SendMessage(shown->progressOwner, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return TRUE;
    case WM_CTLCOLOR: return static_cast<BOOL>(GetStockObject(LTGRAY_BRUSH));
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (d->CtlID == 1002) drawBar(d->hDC, d->rcItem);
        else
            sunkenPanel(d->hDC, d->rcItem.left, d->rcItem.top, static_cast<int16_t>(d->rcItem.right - d->rcItem.left),
                        static_cast<int16_t>(d->rcItem.bottom - d->rcItem.top), GetSysColor(COLOR_BTNFACE));
        return TRUE;
    }
    default: (void)hwnd; return FALSE;
    }
}

BOOL dialogMessage(HWND dialog, MSG* msg) { return IsDialogMessage(dialog, msg); }

}  // namespace

bool progressCreate(ServerState& s, int resource, HWND owner) {
    const char* name = progressTemplate(resource);
    if (!name) return false;
    shown = &s;
    barDrawnFill = -1;
    s.progressWindow = CreateDialog(0, name, owner, progressProc);
    if (!s.progressWindow) return false;
    s.link.dialog = s.progressWindow;
    s.link.dialogMessage = dialogMessage;
    if (s.dialogType != 0) ShowWindow(s.progressWindow, SW_SHOWNA);
    return true;
}

void progressDestroy(ServerState& s) {
    s.link.dialog = 0;
    if (s.progressWindow) DestroyWindow(s.progressWindow);
    s.progressWindow = 0;
    shown = nullptr;
}

void progressCaption(ServerState& s) {
    if (s.progressWindow) SetWindowText(s.progressWindow, s.caption.c_str());
}

void progressItemChanged(ServerState& s, int item) {
    if (s.progressWindow)
        SetDlgItemText(s.progressWindow, static_cast<int16_t>(item), s.items[item - kItemFirst].c_str());
}

void progressBarChanged(ServerState& s) {
    if (!s.progressWindow) return;
    if (HWND bar = GetDlgItem(s.progressWindow, 1002)) {
        // A report every subpacket moves the bar by a pixel only now and then: the same
        // picture is not drawn again.
        RECT r{};
        GetClientRect(bar, &r);
        auto filled = static_cast<int32_t>(progressFill(static_cast<uint32_t>(r.right), s.bytesDone, s.totalSize));
        if (filled == barDrawnFill) return;
        InvalidateRect(bar, nullptr, FALSE);
        UpdateWindow(bar);
    }
}

// In 64 bits: a 32-bit product wraps once width x done passes 4 GiB, which a file of
// some 15 MB does on a bar of 280 pixels, and the bar fell back to almost empty. More
// than the total (a sender's wrong size) fills the bar and no further.
uint32_t progressFill(uint32_t width, uint32_t done, uint32_t total) {
    if (total == 0) return 0;
    uint64_t filled = static_cast<uint64_t>(width) * done / total;
    return filled > width ? width : static_cast<uint32_t>(filled);
}

}  // namespace orv::xfer

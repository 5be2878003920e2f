// Drawing the grid and managing the view: the cell size, rows drawn in runs of equal
// attribute, the caret, the scroll bars, following the cursor and sizing the window.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "../record/invariant.h"
#include "orvplat/win.h"
#include "render.h"
#include "screen.h"
#include "selection.h"

namespace orvobj {

namespace {

constexpr COLORREF kPalette[16] = {
    RGB(0, 0, 0),     RGB(0, 0, 128),     RGB(0, 128, 0),     RGB(0, 128, 128),   RGB(128, 0, 0), RGB(128, 0, 128),
    RGB(128, 128, 0), RGB(192, 192, 192), RGB(128, 128, 128), RGB(0, 0, 255),     RGB(0, 255, 0), RGB(0, 255, 255),
    RGB(255, 0, 0),   RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(255, 255, 255),
};

struct Size2 {
    int16_t width, height;
};

Size2 windowSize(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return Size2{static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top)};
}

Size2 clientSize(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return Size2{r.right, r.bottom};
}

int16_t extent(HDC dc, const uint8_t* chars, int16_t count) {
    SIZE s{};
    GetTextExtentPoint(dc, reinterpret_cast<const char*>(chars), count, &s);
    return s.cx;
}

// Text calls measure and place in 16 bits, so a row is measured and drawn in pieces
// of this many cells, which stay well inside that range however wide a glyph is.
constexpr int16_t kPieceCells = 256;

// Pixel positions beyond what 16 bits hold are not drawn at all.
bool fits16(int32_t v) { return v >= INT16_MIN && v <= INT16_MAX; }

// Draws one run and returns its width.
int16_t drawRun(CommObject* o, HDC dc, const uint8_t* chars, int16_t count, uint8_t attribute, int16_t x, int16_t y) {
    int16_t w = extent(dc, chars, count);
    uint8_t d = filterAttribute(o->view.colorFilter, attribute);
    SetTextColor(dc, kPalette[d & 0x0F]);
    SetBkColor(dc, kPalette[d >> 4]);
    RECT box{x, y, static_cast<int16_t>(x + w), static_cast<int16_t>(y + o->view.charHeight)};
    ExtTextOut(dc, x, y, ETO_OPAQUE, &box, reinterpret_cast<const char*>(chars), static_cast<UINT>(count), nullptr);
    return w;
}

void fill(HDC dc, RECT r, COLORREF color) {
    HBRUSH* brushes = library().paletteBrushes;
    for (int i = 0; i < 16; ++i) {
        if (kPalette[i] != color) continue;
        if (!brushes[i]) brushes[i] = CreateSolidBrush(color);
        FillRect(dc, &r, brushes[i]);
        return;
    }
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

uint8_t cellAttribute(const CommObject* o, const uint8_t* attrs, int16_t row, int16_t c) {
    uint8_t a = attrs[c];
    return o->selection.mouseDown && InSelection(o, row, c) ? static_cast<uint8_t>(~a) : a;
}

// First column at or after `from` whose stored attribute differs from a, or
// `columns`. Rows are mostly long runs, so eight cells are compared at a time.
int16_t storedRunEnd(const uint8_t* attrs, int16_t from, int16_t columns, uint8_t a) {
    int16_t c = from;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pattern = 0x0101010101010101ull * a;
        for (; c + 8 <= columns; c = static_cast<int16_t>(c + 8)) {
            uint64_t word;
            std::memcpy(&word, attrs + c, sizeof word);
            if (uint64_t diff = word ^ pattern) return static_cast<int16_t>(c + std::countr_zero(diff) / 8);
        }
    }
    while (c < columns && attrs[c] == a) ++c;
    return c;
}

// The column where the run that starts at c ends (the first cell of another
// attribute, or the end of the row).
int16_t runEnd(const CommObject* o, const uint8_t* attrs, int16_t row, int16_t c, uint8_t runAttr) {
    if (!o->selection.mouseDown) return storedRunEnd(attrs, c, o->screen.columns, runAttr);
    while (c < o->screen.columns && cellAttribute(o, attrs, row, c) == runAttr) ++c;
    return c;
}

// Draws cells [c, end) of one attribute from x, piece by piece; pieces wholly left of
// the window are only measured. Returns the x after them.
int32_t drawCells(CommObject* o, HDC dc, const uint8_t* chars, int16_t c, int16_t end, uint8_t attribute, int32_t x,
                  int16_t y, int16_t width) {
    while (c < end && x < width) {
        auto n = static_cast<int16_t>(std::min<int32_t>(end - c, kPieceCells));
        int16_t w = extent(dc, chars + c, n);
        if (x + w > 0) drawRun(o, dc, chars + c, n, attribute, static_cast<int16_t>(x), y);
        x += w;
        c = static_cast<int16_t>(c + n);
    }
    return x;
}

// Draws row i at y, one text call per run of equal attribute (per piece of a long
// one). The row starts leftColumn cells left of the window, which on a wide screen is
// further than 16 bits reach, so x is kept in 32.
void paintRow(CommObject* o, HDC dc, int16_t i, int16_t y, int16_t width) {
    const uint8_t* chars = rowChars(o, i);
    const uint8_t* attrs = rowAttrs(o, i);
    int32_t x = -int32_t{o->view.leftColumn} * o->view.charWidth;
    int16_t c = 0;
    uint8_t runAttr = cellAttribute(o, attrs, i, 0);
    while (c < o->screen.columns && x < width) {
        int16_t end = runEnd(o, attrs, i, static_cast<int16_t>(c + 1), runAttr);
        x = drawCells(o, dc, chars, c, end, runAttr, x, y, width);
        c = end;
        if (c < o->screen.columns) runAttr = cellAttribute(o, attrs, i, c);
    }
    uint8_t d = filterAttribute(o->view.colorFilter, runAttr);
    if (x < width)
        fill(
            dc,
            RECT{static_cast<int16_t>(std::max<int32_t>(x, 0)), y, width, static_cast<int16_t>(y + o->view.charHeight)},
            kPalette[d >> 4]);
}

}  // namespace

int16_t lastTopLine(const CommObject* o) {
    return static_cast<int16_t>(std::max(o->screen.rows - std::max<int16_t>(o->view.fullRows, 1), 0));
}

int16_t lastLeftColumn(const CommObject* o) {
    return static_cast<int16_t>(std::max(o->screen.columns - std::max<int16_t>(o->view.fullColumns, 1), 0));
}

void keepViewInGrid(CommObject* o) {
    o->view.topLine = std::clamp<int16_t>(o->view.topLine, static_cast<int16_t>(-o->screen.scrollRows), lastTopLine(o));
    o->view.leftColumn = std::clamp<int16_t>(o->view.leftColumn, 0, lastLeftColumn(o));
}

void moveView(CommObject* o, int16_t newTop, int16_t newLeft) {
    newTop = std::clamp<int16_t>(newTop, static_cast<int16_t>(-o->screen.scrollRows), lastTopLine(o));
    newLeft = std::clamp<int16_t>(newLeft, 0, lastLeftColumn(o));
    if (newTop == o->view.topLine && newLeft == o->view.leftColumn) return;
    int32_t dx = int32_t{o->view.charWidth} * (o->view.leftColumn - newLeft);
    int32_t dy = int32_t{o->view.charHeight} * (o->view.topLine - newTop);
    // A move further than 16 bits reach keeps nothing of what is shown: all is redrawn.
    if (fits16(dx) && fits16(dy))
        ScrollWindow(o->window, static_cast<int16_t>(dx), static_cast<int16_t>(dy), nullptr, nullptr);
    else InvalidateRect(o->window, nullptr, FALSE);
    o->view.topLine = newTop;
    o->view.leftColumn = newLeft;
    SetScrollPos(o->view.vScrollWindow, verticalBar(o), newTop, TRUE);
    SetScrollPos(o->view.hScrollWindow, horizontalBar(o), newLeft, TRUE);
    UpdateWindow(o->window);
}

int16_t verticalBar(const CommObject* o) { return o->view.vScrollKind == scrollBarControl ? SB_CTL : SB_VERT; }
int16_t horizontalBar(const CommObject* o) { return o->view.hScrollKind == scrollBarControl ? SB_CTL : SB_HORZ; }

COLORREF paletteColor(uint8_t index) { return kPalette[index & 0x0F]; }

uint8_t filterAttribute(int16_t filter, uint8_t a) {
    uint8_t fg = a & 0x0F, bg = a >> 4;
    switch (filter) {
    case 1:  // black and white
        if (a == 0) return 0x00;
        if (fg == bg) return 0xFF;
        if (fg == 0 || fg == 1 || fg == 8) return 0xF0;
        return 0x0F;
    case 2:  // grey shades
        if (a == 0) return 0x00;
        if (fg == bg) return (a & 0x08) ? 0xFF : 0x77;
        if (a & 0x08) return bg == 0 ? 0x0F : 0x7F;
        return bg == 0 ? 0x07 : 0x70;
    default: return a;
    }
}

void MeasureCell(CommObject* o) {
    HDC dc = GetDC(o->window);
    HGDIOBJ old = SelectObject(dc, o->view.font);
    SIZE s{};
    GetTextExtentPoint(dc, "X", 1, &s);
    o->view.charWidth = s.cx;
    o->view.charHeight = s.cy;
    SelectObject(dc, old);
    ReleaseDC(o->window, dc);
}

void PaintRows(CommObject* o, HDC dc, int16_t first, int16_t count) {
    Size2 win = windowSize(o->window);
    if (!o->screen.screenChars) {
        fill(dc, RECT{0, 0, win.width, win.height}, RGB(127, 127, 127));
        return;
    }
    // Nothing of the rows could show (a backend that keeps no pixels): the cells are
    // not even measured.
    RECT whole{0, 0, win.width, win.height};
    if (!RectVisible(dc, &whole)) return;
    if (o->view.hasFocus) HideCaret(o->window);
    HGDIOBJ oldFont = SelectObject(dc, o->view.font);
    if (first < o->view.topLine) {
        count = static_cast<int16_t>(count - (o->view.topLine - first));
        first = o->view.topLine;
    }
    int16_t last = std::min<int16_t>(static_cast<int16_t>(first + count - 1),
                                     std::min<int16_t>(static_cast<int16_t>(o->view.topLine + o->view.partRows - 1),
                                                       static_cast<int16_t>(o->screen.rows - 1)));
    count = std::max<int16_t>(static_cast<int16_t>(last - first + 1), 0);
    int32_t y = int32_t{first - o->view.topLine} * o->view.charHeight;
    for (int16_t i = first; i < first + count && y < win.height; ++i) {
        paintRow(o, dc, i, static_cast<int16_t>(y), win.width);
        y += o->view.charHeight;
    }
    if (first + count >= o->screen.rows && y < win.height)
        fill(dc, RECT{0, static_cast<int16_t>(y), win.width, win.height}, RGB(0, 0, 0));
    SelectObject(dc, oldFont);
    if (o->view.hasFocus) ShowCaret(o->window);
}

void paintRowsNow(CommObject* o, int16_t first, int16_t count) {
    HDC dc = GetDC(o->window);
    PaintRows(o, dc, first, count);
    ReleaseDC(o->window, dc);
}

int32_t rowExtent(HDC dc, const uint8_t* chars, int16_t count) {
    int32_t w = 0;
    for (int16_t at = 0; at < count; at = static_cast<int16_t>(at + kPieceCells))
        w += extent(dc, chars + at, static_cast<int16_t>(std::min<int32_t>(count - at, kPieceCells)));
    return w;
}

// A caret that would stand beyond 16-bit pixels is parked just left of the window.
void PlaceCaret(CommObject* o) {
    if (!o->view.hasFocus || !o->screen.screenChars) return;
    ORV_INVARIANT(o->screen.cursorRow >= 0 && o->screen.cursorRow < o->screen.rows && o->screen.cursorColumn >= 0 &&
                  o->screen.cursorColumn < o->screen.columns);
    constexpr int16_t kParked = -10;
    int32_t x = kParked;
    if (o->screen.cursorColumn >= o->view.leftColumn) {
        HDC dc = GetDC(o->window);
        HGDIOBJ old = SelectObject(dc, o->view.font);
        x = rowExtent(dc, rowChars(o, o->screen.cursorRow), o->screen.cursorColumn) -
            int32_t{o->view.leftColumn} * o->view.charWidth;
        SelectObject(dc, old);
        ReleaseDC(o->window, dc);
    }
    int32_t y = int32_t{o->screen.cursorRow - o->view.topLine} * o->view.charHeight;
    if (!fits16(x) || !fits16(y)) x = kParked, y = 0;
    SetCaretPos(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

void UpdateScrollBars(CommObject* o) {
    keepViewInGrid(o);
    if (o->view.charWidth == 0 || o->view.charHeight == 0) return;
    int16_t vBar = verticalBar(o), hBar = horizontalBar(o);
    if (o->terminal.emulation == emNone) {
        // Nothing is shown; the view starts over at the top when an emulation returns.
        o->view.topLine = o->view.leftColumn = 0;
        SetScrollRange(o->view.vScrollWindow, vBar, 0, 0, FALSE);
        SetScrollRange(o->view.hScrollWindow, hBar, 0, 0, FALSE);
        return;
    }
    Size2 win = windowSize(o->window);
    int32_t w = win.width, h = win.height;
    int32_t totalRows = o->screen.rows + o->screen.scrollRows;
    if (o->screen.columns * o->view.charWidth <= w && totalRows * o->view.charHeight <= h &&
        o->screen.scrollRows == 0) {
        SetScrollRange(o->view.vScrollWindow, vBar, 0, 0, FALSE);
        SetScrollRange(o->view.hScrollWindow, hBar, 0, 0, FALSE);
        SetScrollPos(o->view.vScrollWindow, vBar, 0, FALSE);
        SetScrollPos(o->view.hScrollWindow, hBar, 0, FALSE);
        o->view.topLine = o->view.leftColumn = 0;
        o->view.fullColumns = o->view.partColumns = o->screen.columns;
        o->view.fullRows = o->view.partRows = o->screen.rows;
        return;
    }
    int16_t barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    if (o->screen.columns * o->view.charWidth > w - barWidth) h -= barHeight;
    if (o->screen.rows * o->view.charHeight > h - barHeight)
        w -= barWidth;  // subtracts the bar height again, as designed
    w = std::max<int32_t>(w, 0);
    h = std::max<int32_t>(h, 0);
    o->view.fullColumns = static_cast<int16_t>(std::min<int32_t>(w / o->view.charWidth, o->screen.columns));
    o->view.partColumns =
        static_cast<int16_t>(std::min<int32_t>((w + o->view.charWidth - 1) / o->view.charWidth, o->screen.columns));
    o->view.fullRows = static_cast<int16_t>(std::min<int32_t>(h / o->view.charHeight, totalRows));
    o->view.partRows =
        static_cast<int16_t>(std::min<int32_t>((h + o->view.charHeight - 1) / o->view.charHeight, totalRows));
    // A view shorter or narrower than one cell still shows the row or column at its
    // top left, so the last position is the last row or column, never past it.
    int16_t vMax = lastTopLine(o);
    int16_t hMax = lastLeftColumn(o);
    keepViewInGrid(o);
    SetScrollRange(o->view.vScrollWindow, vBar, static_cast<int16_t>(-o->screen.scrollRows), vMax, FALSE);
    SetScrollRange(o->view.hScrollWindow, hBar, 0, hMax, FALSE);
    SetScrollPos(o->view.vScrollWindow, vBar, o->view.topLine, TRUE);
    SetScrollPos(o->view.hScrollWindow, hBar, o->view.leftColumn, TRUE);
}

void TrackCursor(CommObject* o, int16_t mode) {
    if (!o->view.autoScroll || o->view.charWidth == 0 || o->view.charHeight == 0) return;
    Size2 client = clientSize(o->window);
    int16_t vr = std::min<int16_t>(static_cast<int16_t>(client.height / o->view.charHeight), o->screen.rows);
    int16_t vc = std::min<int16_t>(static_cast<int16_t>(client.width / o->view.charWidth), o->screen.columns);
    int16_t top = o->view.topLine, left = o->view.leftColumn;
    if (o->screen.cursorRow >= o->view.topLine + vr || mode == 2)
        top = static_cast<int16_t>(std::max(0, std::min(o->screen.cursorRow - vr + 1, o->screen.rows - vr + 1)));
    if (o->screen.cursorRow <= o->view.topLine) top = o->screen.cursorRow;
    if (o->screen.cursorColumn >= o->view.leftColumn + vc)
        left = static_cast<int16_t>(std::min(o->screen.cursorColumn - vc, o->screen.columns - 1));
    if (o->screen.cursorColumn <= o->view.leftColumn) left = o->screen.cursorColumn;
    if (top == o->view.topLine && left == o->view.leftColumn) return;
    moveView(o, top, left);
}

void AutoSizeWindow(CommObject* o) {
    if (o->view.autoSize == 0) return;
    Size2 wanted{};
    if (o->view.autoSize == 1) {
        int16_t bar = o->screen.scrollRows > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
        wanted = Size2{static_cast<int16_t>(o->screen.columns * o->view.charWidth + bar),
                       static_cast<int16_t>(o->screen.rows * o->view.charHeight)};
    } else {
        wanted = clientSize(GetParent(o->window));
    }
    Size2 now = windowSize(o->window);
    if (wanted.width == now.width && wanted.height == now.height) return;
    SetWindowPos(o->window, 0, 0, 0, wanted.width, wanted.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace orvobj

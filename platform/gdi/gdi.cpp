// Device contexts, fonts, brushes and drawing. Drawing goes to the backend, which
// keeps a backing store per window, so drawing outside WM_PAINT is allowed.
#include <algorithm>
#include <cstring>

#include "../core/runtime.h"

namespace orv {
namespace {

// One slot of the objects table, whose index is the handle. A kind of None marks the slot as free;
// font counts for a Font only, color for a Brush only. DeleteObject refuses objects with stock
// set.
struct GdiObject {
    enum Kind : uint8_t { None, Font, Brush } kind = None;
    FontSpec font;
    COLORREF color = 0;
    bool stock = false;
};

// The drawing state behind an HDC, which is an index into dcs. Slots are never removed, only
// marked with inUse, so the other open handles keep their numbers.
struct DeviceContext {
    HWND hwnd = 0;
    HFONT font = 0;
    HBRUSH brush = 0;
    COLORREF text = RGB(0, 0, 0);
    COLORREF background = RGB(255, 255, 255);
    bool inUse = false;
};

std::vector<GdiObject> objects(1);  // handle 0 is none
std::vector<DeviceContext> dcs(1);
HGDIOBJ stockHandles[20] = {};

// Gives the new object the lowest free slot, so a deleted handle's number soon names something
// else. The table stops at 65535 entries, which makes 65534 the highest handle; beyond that the
// result is 0, which is no object.
HGDIOBJ addObject(const GdiObject& o) {
    for (size_t i = 1; i < objects.size(); ++i)
        if (objects[i].kind == GdiObject::None) {
            objects[i] = o;
            return static_cast<HGDIOBJ>(i);
        }
    if (objects.size() >= 65535) return 0;
    objects.push_back(o);
    return static_cast<HGDIOBJ>(objects.size() - 1);
}

// Fills the stock table once, on first need; the system font's slot tells whether that has
// happened. Objects made earlier take lower handles, so a stock object has no fixed number: go
// through stockHandles.
void makeStock() {
    if (stockHandles[SYSTEM_FONT]) return;
    GdiObject system;
    system.kind = GdiObject::Font;
    system.font = FontSpec{false, 16, false};
    system.stock = true;
    stockHandles[SYSTEM_FONT] = addObject(system);
    GdiObject oem = system;
    oem.font = FontSpec{true, 16, true};
    stockHandles[OEM_FIXED_FONT] = addObject(oem);
    GdiObject ansiFixed = system;
    ansiFixed.font = FontSpec{true, 16, false};
    stockHandles[ANSI_FIXED_FONT] = addObject(ansiFixed);
    GdiObject black;
    black.kind = GdiObject::Brush;
    black.color = RGB(0, 0, 0);
    black.stock = true;
    stockHandles[BLACK_BRUSH] = addObject(black);
    GdiObject white = black;
    white.color = RGB(255, 255, 255);
    stockHandles[WHITE_BRUSH] = addObject(white);
    const struct {
        int16_t index;
        COLORREF color;
    } greys[] = {{LTGRAY_BRUSH, RGB(192, 192, 192)}, {GRAY_BRUSH, RGB(128, 128, 128)}, {DKGRAY_BRUSH, RGB(64, 64, 64)}};
    for (const auto& g : greys) {
        GdiObject grey = black;
        grey.color = g.color;
        stockHandles[g.index] = addObject(grey);
    }
}

// Returns null for 0, for a number out of range and for a closed context. The pointer leads into a
// vector that openDc may grow, so don't hold it across a call that can open another context.
DeviceContext* findDc(HDC dc) {
    if (dc == 0 || dc >= dcs.size() || !dcs[dc].inUse) return nullptr;
    return &dcs[dc];
}

const GdiObject* findObject(HGDIOBJ h) {
    if (h == 0 || h >= objects.size() || objects[h].kind == GdiObject::None) return nullptr;
    return &objects[h];
}

// Starts each context from the defaults, so fonts, brushes and colours selected in an earlier one
// do not carry over when its slot is reused.
HDC openDc(HWND hwnd) {
    makeStock();
    DeviceContext fresh;
    fresh.hwnd = hwnd;
    fresh.font = stockHandles[SYSTEM_FONT];
    fresh.brush = stockHandles[WHITE_BRUSH];
    fresh.inUse = true;
    for (size_t i = 1; i < dcs.size(); ++i)
        if (!dcs[i].inUse) {
            dcs[i] = fresh;
            return static_cast<HDC>(i);
        }
    dcs.push_back(fresh);
    return static_cast<HDC>(dcs.size() - 1);
}

// Starts from a zero rectangle, so if GetClientRect writes nothing the result counts as empty.
RECT clientArea(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

}  // namespace

// The right and bottom edges are exclusive, so a rectangle with left 5 and right 5 has no pixels.
bool rectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The bounding box, which may cover pixels that neither rectangle has: 0,0,10,10 and 20,20,30,30
// give 0,0,30,30. Empty input is passed over first, or an all-zero rectangle would stretch the box
// to the origin.
RECT rectUnion(const RECT& a, const RECT& b) {
    if (rectEmpty(a)) return b;
    if (rectEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT rectIntersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (rectEmpty(r)) return RECT{};
    return r;
}

// Falls back to the system font for a handle that is deleted, unknown or not a font, so a caller
// gets a usable font in each case. makeStock must come first for that fallback to exist.
FontSpec fontSpec(HFONT font) {
    makeStock();
    const GdiObject* o = findObject(font);
    if (!o || o->kind != GdiObject::Font) o = findObject(stockHandles[SYSTEM_FONT]);
    return o->font;
}

// Closes the contexts only; fonts, brushes and the stock handles stay valid.
void resetGdi() {
    for (DeviceContext& dc : dcs) dc.inUse = false;
}

}  // namespace orv

using namespace orv;

HDC GetDC(HWND hwnd) {
    if (!IsWindow(hwnd)) return 0;
    return openDc(hwnd);
}

// A context is released only through the window it was opened for; otherwise it stays open and the
// result is 0. What was drawn is not tracked, so the whole client area is presented.
int16_t ReleaseDC(HWND hwnd, HDC dc) {
    DeviceContext* d = findDc(dc);
    if (!d || d->hwnd != hwnd) return 0;
    d->inUse = false;
    // The window may have been destroyed while its context was open; the slot is freed all the
    // same.
    if (IsWindow(hwnd)) backend().present(hwnd, clientArea(hwnd));
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = findWindow(hwnd);
    if (!w || !ps) return 0;
    // Clipped again because the client area may have shrunk since the rectangle was recorded.
    ps->rcPaint = w->invalid ? rectIntersect(w->invalidRect, clientArea(hwnd)) : RECT{};
    bool erase = w->invalid && w->eraseWanted;
    // Cleared before WM_ERASEBKGND goes out, so that an InvalidateRect made by its handler counts
    // as new instead of being wiped here.
    w->invalid = false;
    w->eraseWanted = false;
    w->invalidRect = RECT{};
    ps->hdc = openDc(hwnd);
    ps->fErase = FALSE;
    // A zero answer means that nobody erased, and fErase tells the program to do it. The handler
    // may destroy the window, so w is not used after this.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, ps->hdc, 0) ? FALSE : TRUE;
    return ps->hdc;
}

void EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps) return;
    DeviceContext* d = findDc(ps->hdc);
    if (d) d->inUse = false;
    if (IsWindow(hwnd)) backend().present(hwnd, ps->rcPaint);
}

// Records the area without sending anything. Pending areas merge into one bounding rectangle, and
// a null rect means the whole client area.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    RECT area = clientArea(hwnd);
    RECT r = rect ? rectIntersect(*rect, area) : area;
    if (rectEmpty(r)) return;
    w->invalidRect = w->invalid ? rectUnion(w->invalidRect, r) : r;
    w->invalid = true;
    // A wish to erase sticks until the next paint or validation; a later call with erase FALSE
    // does not withdraw it.
    if (erase) w->eraseWanted = true;
}

// The rectangle is ignored: the whole window becomes valid.
void ValidateRect(HWND hwnd, const RECT*) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    w->invalid = false;
    w->eraseWanted = false;
    w->invalidRect = RECT{};
}

// Only looks: the pending area stays pending, and no erase message is sent.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->invalid ? w->invalidRect : RECT{};
    return w->invalid ? TRUE : FALSE;
}

void UpdateWindow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w || !w->invalid) return;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    // The handler may have destroyed the window, hence the second lookup. Clearing the flag also
    // covers a handler that never called BeginPaint.
    if ((w = findWindow(hwnd))) w->invalid = false;
}

void ScrollWindow(HWND hwnd, int16_t dx, int16_t dy, const RECT* scrollRect, const RECT* clipRect) {
    Window* w = findWindow(hwnd);
    if (!w || (dx == 0 && dy == 0)) return;
    RECT area = clientArea(hwnd);
    RECT moved = scrollRect ? rectIntersect(*scrollRect, area) : area;
    if (clipRect) moved = rectIntersect(moved, *clipRect);
    if (rectEmpty(moved)) return;
    DrawOp op;
    op.kind = DrawOp::Scroll;
    op.rect = moved;
    op.dx = dx;
    op.dy = dy;
    backend().draw(hwnd, op);
    backend().present(hwnd, moved);
    // What was invalid moves with the pixels; the uncovered strips become invalid.
    if (w->invalid) {
        // Shifted before the strips are added, as they are already in final coordinates and must
        // not move.
        RECT& r = w->invalidRect;
        r = RECT{static_cast<int16_t>(r.left + dx), static_cast<int16_t>(r.top + dy),
                 static_cast<int16_t>(r.right + dx), static_cast<int16_t>(r.bottom + dy)};
    }
    // Going through InvalidateRect clips each strip to the client area and merges it with what is
    // pending.
    auto strip = [&](int16_t l, int16_t t, int16_t r, int16_t b) {
        RECT uncovered{l, t, r, b};
        InvalidateRect(hwnd, &uncovered, FALSE);
    };
    // With a moved area of 0,0,100,80 and dy -16 the pixels go up, and 0,64,100,80 is uncovered at
    // the bottom.
    if (dy < 0) strip(moved.left, static_cast<int16_t>(moved.bottom + dy), moved.right, moved.bottom);
    if (dy > 0) strip(moved.left, moved.top, moved.right, static_cast<int16_t>(moved.top + dy));
    if (dx < 0) strip(static_cast<int16_t>(moved.right + dx), moved.top, moved.right, moved.bottom);
    if (dx > 0) strip(moved.left, moved.top, static_cast<int16_t>(moved.left + dx), moved.bottom);
}

// An index within the table that makeStock does not fill also gives 0.
HGDIOBJ GetStockObject(int16_t index) {
    makeStock();
    if (index < 0 || index >= 20) return 0;
    return stockHandles[index];
}

// The object's kind decides which selection changes. The old handle of that kind comes back, so
// the caller can restore it later.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* d = findDc(dc);
    const GdiObject* o = findObject(object);
    if (!d || !o) return 0;
    if (o->kind == GdiObject::Font) {
        HGDIOBJ old = d->font;
        d->font = object;
        return old;
    }
    if (o->kind == GdiObject::Brush) {
        HGDIOBJ old = d->brush;
        d->brush = object;
        return old;
    }
    return 0;
}

// Supports PATCOPY alone, as a fill with the selected brush; x 10 and width 5 fill columns 10 to
// 14.
BOOL PatBlt(HDC dc, int16_t x, int16_t y, int16_t width, int16_t height, DWORD rop) {
    DeviceContext* d = findDc(dc);
    if (!d || rop != PATCOPY || width <= 0 || height <= 0) return FALSE;
    RECT r{x, y, static_cast<int16_t>(x + width), static_cast<int16_t>(y + height)};
    return FillRect(dc, &r, d->brush) ? TRUE : FALSE;
}

// The colours of the classic default scheme: grey buttons and dialogs, white windows.
COLORREF GetSysColor(int16_t index) {
    switch (index) {
    case COLOR_WINDOW:
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    default: return RGB(0, 0, 0);
    }
}

// Contexts are not checked for the object. While the slot stays free, a context that has a deleted
// font selected draws with the system font, and PatBlt with a deleted brush fails.
BOOL DeleteObject(HGDIOBJ object) {
    if (object == 0 || object >= objects.size() || objects[object].kind == GdiObject::None || objects[object].stock)
        return FALSE;
    objects[object] = GdiObject{};
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    GdiObject o;
    o.kind = GdiObject::Brush;
    o.color = color;
    return addObject(o);
}

HFONT orv::createFont(const FontSpec& spec) {
    GdiObject o;
    o.kind = GdiObject::Font;
    o.font = spec;
    return addObject(o);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font) return 0;
    // Only the size of lfHeight counts, not its sign: -12 and 12 both ask for 12 pixels, and 0
    // becomes 16 in CreateTerminalFont.
    int16_t height = font->lfHeight < 0 ? static_cast<int16_t>(-font->lfHeight) : font->lfHeight;
    // Every font the program draws with is a terminal font (see ChooseFont).
    return CreateTerminalFont(height);
}

HFONT CreateTerminalFont(int16_t height) {
    GdiObject o;
    o.kind = GdiObject::Font;
    o.font = FontSpec{true, height > 0 ? height : static_cast<int16_t>(16), true};
    return addObject(o);
}

// Returns the previous colour; 0 for a bad context looks the same as black.
COLORREF SetTextColor(HDC dc, COLORREF color) {
    DeviceContext* d = findDc(dc);
    if (!d) return 0;
    COLORREF old = d->text;
    d->text = color;
    return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    DeviceContext* d = findDc(dc);
    if (!d) return 0;
    COLORREF old = d->background;
    d->background = color;
    return old;
}

// Null text is measured as zero characters, whatever count says.
BOOL GetTextExtentPoint(HDC dc, const char* text, int16_t count, SIZE* size) {
    DeviceContext* d = findDc(dc);
    if (!d || !size || count < 0) return FALSE;
    *size = backend().textExtent(fontSpec(d->font), text ? text : "", text ? count : 0);
    return TRUE;
}

// Width in the low word, height in the high word: 80 by 16 gives 0x00100050. The casts to WORD
// keep a negative width from spilling into the height.
DWORD GetTextExtent(HDC dc, const char* text, int16_t count) {
    SIZE s{};
    if (!GetTextExtentPoint(dc, text, count, &s)) return 0;
    return static_cast<DWORD>(static_cast<WORD>(s.cx)) | (static_cast<DWORD>(static_cast<WORD>(s.cy)) << 16);
}

BOOL ExtTextOut(HDC dc, int16_t x, int16_t y, UINT options, const RECT* rect, const char* text, UINT count,
                const int16_t*) {
    DeviceContext* d = findDc(dc);
    if (!d) return FALSE;
    // One record reused for every call: its text keeps its capacity, so drawing a
    // row does not allocate. Backends copy what they keep.
    static DrawOp op;
    // As the record outlives the call, each field that text drawing uses must be set here, or it
    // keeps the value of the previous call.
    op.kind = DrawOp::Text;
    op.x = x;
    op.y = y;
    op.fg = d->text;
    op.bg = d->background;
    op.font = fontSpec(d->font);
    // Without a rectangle there is nothing to fill, so the option alone has no effect.
    op.opaque = (options & ETO_OPAQUE) && rect;
    op.rect = rect ? *rect : RECT{};
    op.text.assign(text && count ? text : "", text ? count : 0);
    backend().draw(d->hwnd, op);
    return TRUE;
}

BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count) {
    // A negative count becomes 0, since the cast to unsigned would turn it into a huge length.
    return ExtTextOut(dc, x, y, 0, nullptr, text, count > 0 ? static_cast<UINT>(count) : 0, nullptr);
}

// Uses the brush passed in, not the selected one; its colour travels in bg.
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    DeviceContext* d = findDc(dc);
    const GdiObject* o = findObject(brush);
    if (!d || !rect || !o || o->kind != GdiObject::Brush) return 0;
    DrawOp op;
    op.kind = DrawOp::Fill;
    op.rect = *rect;
    op.bg = o->color;
    op.opaque = true;
    backend().draw(d->hwnd, op);
    return 1;
}

// Also says no when the backend throws drawing away, so a program that asks first can skip the
// work.
BOOL RectVisible(HDC dc, const RECT* rect) {
    DeviceContext* d = findDc(dc);
    if (!d || !rect || backend().discardsDrawing()) return FALSE;
    return rectEmpty(rectIntersect(*rect, clientArea(d->hwnd))) ? FALSE : TRUE;
}

BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon) {
    DeviceContext* d = findDc(dc);
    if (!d || !icon) return FALSE;
    // The operation carries the position only; the icon handle is merely tested for being nonzero.
    DrawOp op;
    op.kind = DrawOp::Icon;
    op.x = x;
    op.y = y;
    backend().draw(d->hwnd, op);
    return TRUE;
}

// No module carries icon resources: every load finds nothing.
HICON LoadIcon(HINSTANCE, const char*) { return 0; }

// The handles are plain markers, 2 for the I-beam and 1 for any other cursor, and are not in the
// objects table.
HCURSOR LoadCursor(HINSTANCE, UINT id) { return static_cast<HCURSOR>(id == IDC_IBEAM ? 2 : 1); }

int16_t GetSystemMetrics(int16_t index) {
    switch (index) {
    case SM_CXSCREEN: return backend().screenSize().cx;
    case SM_CYSCREEN: return backend().screenSize().cy;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CXICON: return 32;
    case SM_CYICON: return 32;
    case SM_CXBORDER: return 1;
    default: return 0;
    }
}

// A backend that does not override snapshot gives FALSE here, so callers must expect that no file
// was written.
BOOL SaveWindowImage(HWND hwnd, const char* pngPath) {
    if (!IsWindow(hwnd) || !pngPath) return FALSE;
    return backend().snapshot(hwnd, pngPath) ? TRUE : FALSE;
}

// Internals of the Qt backend. Nothing here is visible outside this library: the
// runtime reaches it only through orv::Backend.
#pragma once
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "orvplat/backend.h"
#include "orvplat/win.h"

namespace orvqt {

// Code page 437: the glyph of each byte, and the byte of a character (0 when none).
char16_t cp437ToUnicode(uint8_t byte);
uint8_t unicodeToCp437(char16_t c);
QString cp437String(const std::string& bytes);
std::string cp437Bytes(const QString& text);

// Virtual-key code of a Qt key, 0 when the product has none for it.
uint16_t virtualKey(int qtKey);

// A runtime font as Qt draws it: a fixed-pitch font has one cell width for every byte.
struct GlyphMasks;
struct ResolvedFont {
    QFont font;
    mutable const GlyphMasks* masks = nullptr;  // rendered on first use (draw.cpp)
    int cellWidth = 8;
    int height = 16;
    int ascent = 12;
    bool fixedPitch = true;
    bool cp437 = false;
};
// Drawing and measuring ask for one font over and over: the last one is at hand.
struct LastFont {
    orv::FontSpec spec;
    const ResolvedFont* font = nullptr;
};
extern LastFont lastFont;
const ResolvedFont& findFont(const orv::FontSpec& spec);
inline const ResolvedFont& resolveFont(const orv::FontSpec& spec) {
    const LastFont& l = lastFont;
    if (l.font && l.spec.fixedPitch == spec.fixedPitch && l.spec.height == spec.height && l.spec.cp437 == spec.cp437)
        return *l.font;
    return findFont(spec);
}
SIZE textExtent(const orv::FontSpec& spec, const char* text, int16_t count);

class WindowWidget;

// The look of a known cell: its colours and the glyphs of its font (none: the cell
// is its background only).
struct CellStyle {
    QRgb fg = 0, bg = 0;
    const GlyphMasks* masks = nullptr;
};

// The character cells of a window's backing image, in client coordinates from the
// top left, with a cell the size of the last fixed-pitch font drawn. A known cell is
// a glyph and a style; in a dirty row the image may not show it yet, and the row is
// rendered when the window is shown. A cell of style 0 is what the image holds.
// The last column and row may be cut off by the image's edge: their cells show only
// what lies inside it, so every window size has the same cells. Rows are a ring
// (`top` is the stored row of the client's first cell row), so scrolling by whole
// rows moves no cell.
struct CellGrid {
    int cellWidth = 0, cellHeight = 0;  // 0: no grid
    int columns = 0, rows = 0;
    uint64_t columnMagic = 0, rowMagic = 0;  // for the cell of a pixel (cell_grid.cpp)
    int top = 0;
    std::vector<uint8_t> glyphs;  // stored row * columns + column
    std::vector<uint16_t> styles;
    std::vector<uint8_t> rowDirty;  // per stored row: its known cells may not be in the image
    // Per stored row: cells [from, columns) are all blank in one style (0: not known).
    // A terminal fills the rest of a row, and the space below its last line, again
    // with every line it shows.
    struct BlankTail {
        int32_t from = 0;
        uint16_t style = 0;
    };
    std::vector<BlankTail> rowBlank;
    // Rows [blankFrom, rows) are wholly blank cells of blankStyle, none of them the
    // split row: the space below a terminal's last line, which it fills again with
    // every line it shows, costs one comparison then. Any change to such a row moves
    // blankFrom below it.
    int blankFrom = INT32_MAX;
    uint16_t blankStyle = 0;
    bool anyDirty = false, anyKnown = false;
    // A row that shows two rows of cells: `upper` (one per column) in its first
    // `line` pixel lines, its own from there down, in columns [first, last). A scroll
    // up by whole rows of a window that ends in part of a row leaves one (cell_grid.cpp).
    struct SplitRow {
        int row = 0, line = 0, first = 0, last = 0;  // line 0: none
        std::vector<uint8_t> upperGlyphs;
        std::vector<uint16_t> upperStyles;
    } split;
    std::vector<CellStyle> styleTable;  // [0] is the image's
    std::unordered_map<uint64_t, uint16_t> styleIndex;
    // The styles used last, by a hash of their key: runs alternate between a few.
    static constexpr size_t kRecentStyles = 64;
    uint64_t recentKeys[kRecentStyles];
    uint16_t recentStyles[kRecentStyles] = {};
    CellGrid() { std::fill(recentKeys, recentKeys + kRecentStyles, ~uint64_t{0}); }
};

// What the backend keeps per runtime window.
struct NativeWindow {
    HWND hwnd = 0;
    QPointer<WindowWidget> widget;
    QImage image;     // the client area's backing store: a ring of rows
    int ringTop = 0;  // the image row that shows as the client area's top row
    // The image's pixels and size as drawing uses them, read once: the image's own
    // accessors are calls into Qt, several per row of pixels. Taken again whenever the
    // image is replaced or Qt drew into it (takePixels).
    uchar* pixels = nullptr;
    qsizetype stride = 0;
    int imageWidth = 0, imageHeight = 0;
    CellGrid cells;
    // What drawing may have changed that no present has shown yet: a present shows
    // only that part of what it names (a terminal presents its whole window for every
    // line it draws, most of it unchanged). unshownAll: anything may have (a new image).
    QRect unshown;
    bool unshownAll = true;
    // Set by the cell grid while it draws one call: the call changed nothing (a fill
    // of cells that were that colour), or what it changed when that is less than the
    // call's own reach (a scroll that moved blank rows onto blank rows).
    bool callChangedNothing = false;
    QRect callChanged;
    QRect damage;              // changed since it was last shown
    qint64 lastShown = -1000;  // ms on the frame clock
    bool showQueued = false;
    QPointer<QScrollBar> ownBars[2];  // SB_HORZ, SB_VERT
    QPointer<QScrollBar> controlBar;  // the bar of a scroll bar control
    QPointer<QWidget> control;        // the native widget of any other control
    QPointer<QWidget> frame;          // a top-level window with a menu: the frame around it
    QPointer<QWidget> menuBar;
    int controlKind = 0;          // orv::ControlView::Kind of `control`
    bool settingControl = false;  // the runtime is updating the widget: no reports
};

inline void takePixels(NativeWindow& w) {
    w.pixels = w.image.isNull() ? nullptr : w.image.bits();
    w.stride = w.image.bytesPerLine();
    w.imageWidth = w.image.width();
    w.imageHeight = w.image.height();
}

// Drawing asks for one window over and over: the last one is at hand, forgotten when
// any window goes.
struct LastWindow {
    HWND hwnd = 0;
    NativeWindow* window = nullptr;
};
extern LastWindow lastWindow;
NativeWindow* findNativeWindow(HWND hwnd);
inline NativeWindow* nativeWindow(HWND hwnd) {
    return hwnd && hwnd == lastWindow.hwnd ? lastWindow.window : findNativeWindow(hwnd);
}
inline QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// QRect's intersection, union and containment without a call into the library: they run several
// times for every drawing operation. Rectangles that are not valid go to Qt's own.
inline QRect meet(const QRect& a, const QRect& b) {
    if (!a.isValid() || !b.isValid()) return a & b;
    int l = std::max(a.left(), b.left()), r = std::min(a.right(), b.right());
    int t = std::max(a.top(), b.top()), btm = std::min(a.bottom(), b.bottom());
    if (l > r || t > btm) return QRect();
    return QRect(QPoint(l, t), QPoint(r, btm));
}
inline bool within(const QRect& outer, const QRect& inner) {
    if (!outer.isValid() || !inner.isValid()) return outer.contains(inner);
    return outer.left() <= inner.left() && outer.right() >= inner.right() && outer.top() <= inner.top() &&
           outer.bottom() >= inner.bottom();
}
inline QRect join(const QRect& a, const QRect& b) {
    if (!a.isValid() || !b.isValid()) return a | b;
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                 QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Common dialogs shown without a loop of their own (modal_dialogs.cpp).
void showModalDialog(int id, const orv::ModalRequest& request);
void closeModalDialog(int id);
void buryClosedDialogs();

// Controls, frames and menus as the runtime describes them (controls.cpp, menus.cpp).
void markControlChanged(HWND hwnd);
void refreshChangedControls();
void showFrame(HWND hwnd);
void showFocus(HWND hwnd);
void markMenuChanged(HWND hwnd);
void forgetNative(HWND hwnd);
// The window the user sees for hwnd: its frame when it has a menu bar.
QWidget* outerWidget(NativeWindow& w);
int menuBarHeight(const NativeWindow& w);
// The user's requests on a scroll bar become scroll messages.
void connectScrollBar(QScrollBar* q, HWND hwnd, int16_t bar);
void drawOp(NativeWindow& w, const orv::DrawOp& op);
// The part of `asked` that drawing may have changed since it was last shown.
QRect unshownPart(NativeWindow& w, const QRect& asked);
// Renders the cells not yet in the image.
void flushDrawing(NativeWindow& w);
// Everything in the image, cells forgotten and the ring turned back to start at row
// 0: before the image is replaced.
void straightenImage(NativeWindow& w);
// Paints the client area's `area` from the backing store at the same place.
void paintImage(QPainter& p, NativeWindow& w, const QRect& area);
// Every operation drawn and shown at once (a reference for tests).
void setImmediateDrawing(bool on);
bool immediateDrawing();
// Shows `area` of the window on screen, at most once per display frame. Called for
// every paint and scroll: the common case, a frame already waiting, is inline.
void scheduleShow(NativeWindow& w);
inline void showSoon(NativeWindow& w, const QRect& area) {
    if (area.isEmpty()) return;
    w.damage = join(w.damage, area);
    if (!w.showQueued) scheduleShow(w);
}

// The caret of the program: drawn by its owner's widget while visible and in the
// "on" half of its blink.
struct CaretView {
    orv::CaretState state;
    bool blinkOn = true;
    // Changed since its owner was last shown: the owner's next frame shows the caret
    // where it is then (the area it left was added to the damage at the first change).
    bool changed = false;
};
CaretView& caretView();

// Tells the waiting loop that input reached the runtime.
void wake();

class WindowWidget final : public QWidget {
public:
    WindowWidget(HWND hwnd, QWidget* parent);
    HWND hwnd() const { return hwnd_; }
    bool topLevel() const { return topLevel_; }  // a runtime window without a parent
    // Lays the own scroll bars and the backing image out after a change of size or bars.
    void layoutClient();
    bool placing = false;  // a runtime-made change of geometry is not reported back

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the program

private:
    void postMouse(QMouseEvent* event, UINT message);
    HWND hwnd_;
    bool topLevel_;
};

// Paints and caret blinks counted, for tests that watch the window during a wait.
struct Counters {
    long paints = 0;
    long blinks = 0;
};
Counters& counters();

}  // namespace orvqt

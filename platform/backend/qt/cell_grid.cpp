// A window's character cells: fixed-pitch text, fills and whole-row scrolls change a
// cell's glyph and style, and the pixels follow when the window is shown. A terminal
// redraws the same rows many times between two frames; here each redraw costs a copy
// of three bytes per cell, and each cell is rendered at most once a frame. The cells
// cover the whole image, the last row and column cut off by its edge, so a window of
// any size takes the same path. Whatever cannot be a cell is drawn into the image at
// once, after the cells it touches were rendered and handed back to the image.
#include <algorithm>
#include <cstring>

#include "draw_internal.h"

namespace orvqt {
namespace {

int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The cell of a pixel coordinate, by a multiply for the 16-bit coordinates drawing
// uses (exact for dividends and cell sizes below 65536), by dividing otherwise.
uint64_t cellMagic(int size) { return (uint64_t{1} << 32) / static_cast<uint64_t>(size) + 1; }
int cellOf(int v, int size, uint64_t magic) {
    if (static_cast<unsigned>(v) < 65536u) return static_cast<int>((static_cast<uint64_t>(v) * magic) >> 32);
    return floorDiv(v, size);
}
int cellColumnOf(const CellGrid& g, int x) { return cellOf(x, g.cellWidth, g.columnMagic); }
int cellRowOf(const CellGrid& g, int y) { return cellOf(y, g.cellHeight, g.rowMagic); }

// a + b within [0, size), for |b| at most size.
int wrapped(int a, int b, int size) {
    int v = a + b;
    return v < 0 ? v + size : v >= size ? v - size : v;
}

size_t storedRow(const CellGrid& g, int row) {
    int s = row + g.top;
    return static_cast<size_t>(s >= g.rows ? s - g.rows : s);
}

size_t cellIndex(const CellGrid& g, int row, int column) { return storedRow(g, row) * g.columns + column; }

// Row `row` is about to change: the blank rows below the text now start after it.
void leaveBlank(CellGrid& g, int row) {
    if (row >= g.blankFrom) g.blankFrom = row + 1;
}

QRect cellRect(const CellGrid& g, int row, int column) {
    return QRect(column * g.cellWidth, row * g.cellHeight, g.cellWidth, g.cellHeight);
}

QRect gridArea(const CellGrid& g) { return QRect(0, 0, g.columns * g.cellWidth, g.rows * g.cellHeight); }

// Pixel lines of the last row inside the image (the cell height when it fits).
int lastRowLines(const NativeWindow& w) { return w.imageHeight - (w.cells.rows - 1) * w.cells.cellHeight; }

// A cell of this glyph and style, lines [fromLine, toLine) of it, inside the image.
void renderGlyph(NativeWindow& w, const CellGrid& g, int row, int column, uint8_t glyph, uint16_t style, int fromLine,
                 int toLine) {
    const CellStyle& s = g.styleTable[style];
    QRect r = cellRect(g, row, column);
    QRect shown = meet(QRect(r.left(), r.top() + fromLine, r.width(), toLine - fromLine), clientRect(w));
    if (!s.masks) {
        fillPixels(w, shown, s.bg, shown);
        return;
    }
    paintGlyph(w, *s.masks, glyph, s.fg, s.bg, true, r, shown);
}

void renderCell(NativeWindow& w, const CellGrid& g, int row, int column, size_t at) {
    renderGlyph(w, g, row, column, g.glyphs[at], g.styles[at], 0, g.cellHeight);
}

// The split row's cells rendered where each shows and given back to the image.
void resolveSplit(NativeWindow& w) {
    CellGrid& g = w.cells;
    CellGrid::SplitRow& sp = g.split;
    if (sp.line == 0) return;
    size_t at = cellIndex(g, sp.row, 0);
    for (int c = sp.first; c < sp.last; ++c) {
        if (sp.upperStyles[c] != 0) renderGlyph(w, g, sp.row, c, sp.upperGlyphs[c], sp.upperStyles[c], 0, sp.line);
        if (g.styles[at + c] != 0)
            renderGlyph(w, g, sp.row, c, g.glyphs[at + c], g.styles[at + c], sp.line, g.cellHeight);
        g.styles[at + c] = 0;
    }
    g.rowBlank[storedRow(g, sp.row)] = {};
    leaveBlank(g, sp.row);
    sp.line = 0;
}

// Cells [first, last) of a row are about to be wholly known: they leave the split
// row, which gives up its cells first when the rest would not be one range.
void coverSplit(NativeWindow& w, int row, int first, int last) {
    CellGrid::SplitRow& sp = w.cells.split;
    if (sp.line == 0 || sp.row != row || last <= sp.first || first >= sp.last) return;
    if (first <= sp.first && last >= sp.last) sp.line = 0;
    else if (first <= sp.first) sp.first = last;
    else if (last >= sp.last) sp.last = first;
    else resolveSplit(w);
}

size_t recentSlot(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 58); }

// A style's index, made on first use. The table is bounded by its 16-bit index: a
// grid that used them all is rendered out and begins anew.
uint16_t newStyle(CellGrid& g, NativeWindow& w, uint64_t key, const CellStyle& style) {
    auto found = g.styleIndex.find(key);
    uint16_t index;
    if (found != g.styleIndex.end()) {
        index = found->second;
    } else {
        if (g.styleTable.size() > 0xFFFF) {
            renderDirtyCells(w);
            std::fill(g.styles.begin(), g.styles.end(), 0);
            std::fill(g.rowBlank.begin(), g.rowBlank.end(), CellGrid::BlankTail{});
            g.blankFrom = INT32_MAX;
            g.styleTable.resize(1);
            g.styleIndex.clear();
            std::fill(g.recentKeys, g.recentKeys + CellGrid::kRecentStyles, ~uint64_t{0});
        }
        index = static_cast<uint16_t>(g.styleTable.size());
        g.styleTable.push_back(style);
        g.styleIndex[key] = index;
    }
    size_t slot = recentSlot(key);
    g.recentKeys[slot] = key;
    g.recentStyles[slot] = index;
    return index;
}

uint16_t styleOf(NativeWindow& w, QRgb fg, QRgb bg, const GlyphMasks* masks) {
    CellGrid& g = w.cells;
    uint64_t key = (uint64_t{fg & 0xFFFFFFu} << 40) | (uint64_t{bg & 0xFFFFFFu} << 16) | (masks ? masks->id : 0);
    size_t slot = recentSlot(key);
    return g.recentKeys[slot] == key ? g.recentStyles[slot] : newStyle(g, w, key, CellStyle{fg, bg, masks});
}

// The grid for cells of the font's size; one of another size is rendered out first.
// False when the image is empty.
bool gridFor(NativeWindow& w, const ResolvedFont& f) {
    CellGrid& g = w.cells;
    if (g.cellWidth != f.cellWidth || g.cellHeight != f.height) {
        dropGrid(w);
        g.cellWidth = f.cellWidth;
        g.cellHeight = f.height;
        g.columnMagic = cellMagic(g.cellWidth);
        g.rowMagic = cellMagic(g.cellHeight);
        g.columns = (w.imageWidth + g.cellWidth - 1) / g.cellWidth;
        g.rows = (w.imageHeight + g.cellHeight - 1) / g.cellHeight;
        size_t cells = static_cast<size_t>(g.columns) * static_cast<size_t>(std::max(g.rows, 0));
        g.glyphs.assign(cells, 0);
        g.styles.assign(cells, 0);
        g.rowDirty.assign(static_cast<size_t>(std::max(g.rows, 0)), 0);
        g.rowBlank.assign(static_cast<size_t>(std::max(g.rows, 0)), CellGrid::BlankTail{});
        g.styleTable.assign(1, CellStyle{});
    }
    return g.columns > 0 && g.rows > 0;
}

// A run of cells is most of a row: four styles at a time.
bool anyOfStyle(const uint16_t* styles, size_t n, uint16_t style) {
    const uint64_t ones = 0x0001000100010001ull, highs = 0x8000800080008000ull, four = ones * style;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t v;
        std::memcpy(&v, styles + i, sizeof v);
        v ^= four;  // a zero 16-bit lane where the style is
        if ((v - ones) & ~v & highs) return true;
    }
    for (; i < n; ++i)
        if (styles[i] == style) return true;
    return false;
}

void fillStyle(uint16_t* styles, size_t n, uint16_t style) {
    const uint64_t four = 0x0001000100010001ull * style;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(styles + i, &four, sizeof four);
    for (; i < n; ++i) styles[i] = style;
}

void markRow(CellGrid& g, int row) {
    g.rowDirty[storedRow(g, row)] = 1;
    g.anyDirty = g.anyKnown = true;
}

// Cells [first, last) of a row take these glyphs in one style. Comparing first would
// seldom pay: a redrawn row has mostly changed, and a row is rendered once a frame
// however often it was drawn.
void setCells(NativeWindow& w, int row, int first, int last, const uint8_t* glyphs, uint16_t style) {
    CellGrid& g = w.cells;
    coverSplit(w, row, first, last);
    leaveBlank(g, row);
    size_t at = cellIndex(g, row, first), n = static_cast<size_t>(last - first);
    std::memcpy(g.glyphs.data() + at, glyphs, n);
    fillStyle(g.styles.data() + at, n, style);
    CellGrid::BlankTail& tail = g.rowBlank[storedRow(g, row)];
    if (last > tail.from) tail.from = last;
    markRow(g, row);
}

// Text without a background over cells: over a blank known cell the result is again
// a cell; over a glyph it is drawn into the image.
void overlayCells(NativeWindow& w, const GlyphMasks& masks, int row, int first, int last, const uint8_t* glyphs,
                  QRgb fg) {
    CellGrid& g = w.cells;
    if (g.split.line != 0 && g.split.row == row) resolveSplit(w);
    for (int c = first; c < last; ++c) {
        uint8_t b = glyphs[c - first];
        if (masks.blank[b]) continue;
        size_t at = cellIndex(g, row, c);
        const CellStyle& under = g.styleTable[g.styles[at]];
        if (g.styles[at] != 0 && (!under.masks || under.masks->blank[g.glyphs[at]])) {
            uint8_t one = b;
            setCells(w, row, c, c + 1, &one, styleOf(w, fg, under.bg, &masks));
            continue;
        }
        QRect r = cellRect(g, row, c), shown = meet(r, clientRect(w));
        handToImage(w, shown);
        leaveBlank(g, row);
        paintGlyph(w, masks, b, fg, 0, false, r, shown);
    }
}

// Cells [first, last) of a row become their background only; false when they were.
bool blankCells(NativeWindow& w, int row, int first, int last, QRgb colour) {
    CellGrid& g = w.cells;
    uint16_t style = styleOf(w, 0, colour, nullptr);
    CellGrid::BlankTail& tail = g.rowBlank[storedRow(g, row)];
    bool toEnd = last == g.columns;
    if (toEnd && tail.style == style && first >= tail.from && !(g.split.line != 0 && g.split.row == row)) return false;
    if (first != 0 || !toEnd || style != g.blankStyle) leaveBlank(g, row);
    coverSplit(w, row, first, last);
    size_t at = cellIndex(g, row, first), n = static_cast<size_t>(last - first);
    std::memset(g.glyphs.data() + at, 0, n);
    fillStyle(g.styles.data() + at, n, style);
    if (toEnd) tail = {first, style};
    else if (last > tail.from) tail.from = last;
    markRow(g, row);
    return true;
}

// Copies a row of cells; cells the image holds are copied as pixels, from line
// `fromLine` of the row down.
void copyCellRow(NativeWindow& w, int from, int to, int fromLine = 0) {
    CellGrid& g = w.cells;
    if (from < g.blankFrom) leaveBlank(g, to);
    size_t src = cellIndex(g, from, 0), dst = cellIndex(g, to, 0);
    const uint16_t* styles = g.styles.data() + dst;
    std::memcpy(g.glyphs.data() + dst, g.glyphs.data() + src, static_cast<size_t>(g.columns));
    std::memcpy(g.styles.data() + dst, g.styles.data() + src, static_cast<size_t>(g.columns) * sizeof(uint16_t));
    g.rowBlank[storedRow(g, to)] = g.rowBlank[storedRow(g, from)];
    markRow(g, to);
    if (!anyOfStyle(styles, static_cast<size_t>(g.columns), 0)) return;
    for (int c = 0; c < g.columns; ++c) {
        if (styles[c] != 0) continue;
        int end = c + 1;
        while (end < g.columns && styles[end] == 0) ++end;
        QRect target(c * g.cellWidth, to * g.cellHeight + fromLine, (end - c) * g.cellWidth, g.cellHeight - fromLine);
        moveRows(w, meet(target, clientRect(w)), 0, (to - from) * g.cellHeight);
        c = end;
    }
}

// A dirty row's known cells are all rendered: rendering one that the image already
// shows leaves the same pixels.
void renderRows(NativeWindow& w, int first, int last) {
    CellGrid& g = w.cells;
    for (int r = std::max(first, 0); r < std::min(last, g.rows); ++r) {
        size_t s = storedRow(g, r);
        if (!g.rowDirty[s]) continue;
        if (g.split.line != 0 && g.split.row == r) resolveSplit(w);
        size_t at = s * g.columns;
        for (int c = 0; c < g.columns; ++c)
            if (g.styles[at + c] != 0) renderCell(w, g, r, c, at + c);
        g.rowDirty[s] = 0;
    }
}

}  // namespace

bool cellRun(NativeWindow& w, const orv::DrawOp& op) {
    CellGrid& g = w.cells;
    if (op.kind != orv::DrawOp::Text || !op.opaque || !op.font.fixedPitch || g.cellWidth == 0 || op.text.empty())
        return false;
    const ResolvedFont& f = resolveFont(op.font);
    if (f.cellWidth != g.cellWidth || f.height != g.cellHeight) return false;
    int n = static_cast<int>(op.text.size());
    int row = cellRowOf(g, op.y), first = cellColumnOf(g, op.x);
    if (first * g.cellWidth != op.x || row * g.cellHeight != op.y || first < 0 || row < 0 || row >= g.rows ||
        n > g.columns - first)
        return false;
    const RECT& box = op.rect;
    bool boxWithin = box.right <= box.left || box.bottom <= box.top ||
                     (box.left >= op.x && box.top >= op.y && box.right <= op.x + n * g.cellWidth &&
                      box.bottom <= op.y + g.cellHeight);
    if (!boxWithin) return false;
    setCells(w, row, first, first + n, reinterpret_cast<const uint8_t*>(op.text.data()),
             styleOf(w, rgb(op.fg), rgb(op.bg), &masksOf(f)));
    return true;
}

bool cellRowFill(NativeWindow& w, const orv::DrawOp& op) {
    CellGrid& g = w.cells;
    const RECT& r = op.rect;
    if (op.kind != orv::DrawOp::Fill || g.cellWidth == 0 || r.bottom - r.top != g.cellHeight) return false;
    int row = cellRowOf(g, r.top), first = cellColumnOf(g, r.left);
    if (row < 0 || row >= g.rows || row * g.cellHeight != r.top || first < 0 || first * g.cellWidth != r.left)
        return false;
    // A fill to the image's right edge covers the cut-off last column.
    int last = r.right >= w.imageWidth ? g.columns : cellColumnOf(g, r.right);
    if (last < first || (last < g.columns && last * g.cellWidth != r.right)) return false;
    w.callChangedNothing = last <= first || !blankCells(w, row, first, last, rgb(op.bg));
    return true;
}

bool cellText(NativeWindow& w, const ResolvedFont& f, const orv::DrawOp& op) {
    QRect box = op.opaque ? qrect(op.rect) : QRect();
    if (op.text.empty()) {
        if (!box.isEmpty()) cellFill(w, box, rgb(op.bg));
        return true;
    }
    if (!gridFor(w, f)) return false;
    CellGrid& g = w.cells;
    int row = cellRowOf(g, op.y), first = cellColumnOf(g, op.x);
    if (first * g.cellWidth != op.x || row * g.cellHeight != op.y) return false;
    int n = static_cast<int>(op.text.size());
    QRect cells(op.x, op.y, n * g.cellWidth, g.cellHeight);
    // The cells paint their own background; only what lies outside them is filled.
    if (!box.isEmpty() && !within(cells, box)) cellFill(w, box, rgb(op.bg));
    const GlyphMasks& masks = masksOf(f);
    auto text = reinterpret_cast<const uint8_t*>(op.text.data());
    int from = std::max(first, 0), to = std::min(first + n, g.columns);
    if (row >= 0 && row < g.rows && from < to) {
        if (op.opaque) setCells(w, row, from, to, text + (from - first), styleOf(w, rgb(op.fg), rgb(op.bg), &masks));
        else overlayCells(w, masks, row, from, to, text + (from - first), rgb(op.fg));
    }
    // Cells beyond the grid lie outside the image.
    return true;
}

bool cellFill(NativeWindow& w, QRect area, QRgb colour) {
    CellGrid& g = w.cells;
    area = meet(area, clientRect(w));
    if (area.isEmpty()) return false;
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (g.cellWidth != 0 && g.columns > 0 && g.rows > 0) {
        c0 = cellColumnOf(g, area.left() + g.cellWidth - 1);
        c1 = area.right() + 1 >= w.imageWidth ? g.columns : std::min(cellColumnOf(g, area.right() + 1), g.columns);
        r0 = cellRowOf(g, area.top() + g.cellHeight - 1);
        r1 = area.bottom() + 1 >= w.imageHeight ? g.rows : std::min(cellRowOf(g, area.bottom() + 1), g.rows);
    }
    if (c0 >= c1 || r0 >= r1) {
        handToImage(w, area);
        fillPixels(w, area, colour, area);
        return true;
    }
    bool toBottom = c0 == 0 && c1 == g.columns && r1 == g.rows;
    uint16_t style = styleOf(w, 0, colour, nullptr);
    bool changed = !(toBottom && r0 >= g.blankFrom && style == g.blankStyle);
    if (changed) {
        for (int r = r0; r < r1; ++r) blankCells(w, r, c0, c1, colour);
        // Every row from r0 down is now blank in this style, whatever it was before.
        if (toBottom) {
            g.blankFrom = r0;
            g.blankStyle = style;
        }
    }
    // The parts of partly covered cells and outside the cells: pixels.
    int blockTop = r0 * g.cellHeight, blockBottom = std::min(r1 * g.cellHeight, w.imageHeight) - 1;
    int blockLeft = c0 * g.cellWidth, blockRight = std::min(c1 * g.cellWidth, w.imageWidth) - 1;
    const QRect parts[] = {
        QRect(QPoint(area.left(), area.top()), QPoint(area.right(), blockTop - 1)),
        QRect(QPoint(area.left(), blockBottom + 1), QPoint(area.right(), area.bottom())),
        QRect(QPoint(area.left(), blockTop), QPoint(blockLeft - 1, blockBottom)),
        QRect(QPoint(blockRight + 1, blockTop), QPoint(area.right(), blockBottom)),
    };
    for (const QRect& part : parts) {
        if (part.isEmpty()) continue;
        handToImage(w, part);
        fillPixels(w, part, colour, part);
        changed = true;
    }
    return changed;
}

// Scrolls of the whole client area by whole rows, at most half of it. The image's
// ring turns and the rows of cells turn with it; the uncovered strip keeps what it
// showed, which is the rows beside it: their cells are copied. Where the last row is
// cut off (p lines), a scroll up leaves the strip starting p lines into a row: that
// row shows the old last row in its first p lines and its own old cells below them
// (the split row), and no cell is rendered.
bool cellScroll(NativeWindow& w, const orv::DrawOp& op) {
    CellGrid& g = w.cells;
    QRect all = clientRect(w);
    int d = std::abs(int{op.dy});
    if (g.cellWidth == 0 || !g.anyKnown || qrect(op.rect) != all || op.dx != 0 || d == 0 ||
        cellRowOf(g, d) * g.cellHeight != d)
        return false;
    int k = cellRowOf(g, d);
    int part = lastRowLines(w);
    bool up = op.dy < 0, cut = part != g.cellHeight;
    if (2 * k > (cut && up ? g.rows - 1 : g.rows)) return false;
    resolveSplit(w);
    w.ringTop = wrapped(w.ringTop, -op.dy, all.height());
    g.top = wrapped(g.top, up ? k : -k, g.rows);
    // The blank rows move with the text; the rows the ring brings round are copies
    // of their neighbours, blank when those are.
    int blankBefore = g.blankFrom;
    if (blankBefore < g.rows) {
        g.blankFrom = up ? std::max(blankBefore - k, 0) : blankBefore + k;
        // Rows blank before and after show what they showed.
        int same = up ? blankBefore : blankBefore + k;
        if (same < g.rows) w.callChanged = meet(QRect(0, 0, all.width(), same * g.cellHeight), all);
        if (same == 0) w.callChangedNothing = true;
    }
    if (g.blankFrom >= g.rows) g.blankFrom = INT32_MAX;
    if (!up) {
        for (int to = 0; to < k; ++to) copyCellRow(w, to + k, to);
        return true;
    }
    int last = g.rows - 1;
    if (!cut) {
        for (int to = g.rows - k; to < g.rows; ++to) copyCellRow(w, to - k, to);
        return true;
    }
    // All that the split row would show is blank rows of one style: it is one of them.
    if (last - k >= blankBefore) {
        copyCellRow(w, last - k, last);
        for (int i = 0; i < k; ++i) copyCellRow(w, last - 2 * k + i, last - k + i);
        return true;
    }
    // The old last row turned to row last - k: it stays the last row, and its cells
    // are also the upper part of the split row.
    CellGrid::SplitRow& sp = g.split;
    size_t old = cellIndex(g, last - k, 0), n = static_cast<size_t>(g.columns);
    sp.upperGlyphs.assign(g.glyphs.data() + old, g.glyphs.data() + old + n);
    sp.upperStyles.assign(g.styles.data() + old, g.styles.data() + old + n);
    copyCellRow(w, last - k, last);
    for (int i = 0; i < k; ++i) copyCellRow(w, last - 2 * k + i, last - k + i, i == 0 ? part : 0);
    sp.row = last - k;
    leaveBlank(g, sp.row);
    sp.line = part;
    sp.first = 0;
    sp.last = g.columns;
    return true;
}

void handToImage(NativeWindow& w, const QRect& area) {
    CellGrid& g = w.cells;
    if (!g.anyKnown) return;
    QRect inside = meet(area, gridArea(g));
    if (inside.isEmpty()) return;
    int c0 = cellColumnOf(g, inside.left()), c1 = cellColumnOf(g, inside.right());
    int r0 = cellRowOf(g, inside.top()), r1 = cellRowOf(g, inside.bottom());
    if (g.split.line != 0 && g.split.row >= r0 && g.split.row <= r1) resolveSplit(w);
    leaveBlank(g, r1);
    for (int r = r0; r <= r1; ++r) {
        size_t s = storedRow(g, r), at = s * g.columns;
        for (int c = c0; c <= c1; ++c) {
            if (g.styles[at + c] == 0) continue;
            if (g.rowDirty[s]) renderCell(w, g, r, c, at + c);
            g.styles[at + c] = 0;
            g.rowBlank[s] = {};
        }
    }
}

void renderDirtyCells(NativeWindow& w) {
    CellGrid& g = w.cells;
    if (!g.anyDirty) return;
    renderRows(w, 0, g.rows);
    g.anyDirty = false;
}

void dropGrid(NativeWindow& w) {
    renderDirtyCells(w);
    w.cells = CellGrid{};
}

}  // namespace orvqt

// The pixels of a window's backing image and the glyphs drawn into them, shared by
// the drawing operations (draw.cpp) and the character cells that defer them
// (cell_grid.cpp).
#pragma once
#include <string_view>

#include "qt_internal.h"

namespace orvqt {

// Coverage of every byte's glyph in one cell, rendered once per font: drawing a cell
// is then a blend of two colours, without text layout.
struct GlyphMasks {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // 256 cells of width x height
    bool blank[256] = {};           // no pixel covered: the cell is its background
    uint16_t id = 0;                // 1, 2, ... in the order the fonts were first drawn
    const uint8_t* of(uint8_t b) const { return coverage.data() + static_cast<size_t>(b) * width * height; }
};
const GlyphMasks& renderMasksOf(const ResolvedFont& f);
inline const GlyphMasks& masksOf(const ResolvedFont& f) { return f.masks ? *f.masks : renderMasksOf(f); }

inline QRgb rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Row y of the client area in the ring.
inline QRgb* rowOf(NativeWindow& w, int y) {
    int at = y + w.ringTop;
    if (at >= w.imageHeight) at -= w.imageHeight;
    return reinterpret_cast<QRgb*>(w.pixels + static_cast<qsizetype>(at) * w.stride);
}

inline QRect clientRect(const NativeWindow& w) { return QRect(0, 0, w.imageWidth, w.imageHeight); }

// Plain comparisons: QRect's own are calls into the library.
inline bool meets(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}

void fillPixels(NativeWindow& w, QRect area, QRgb c, const QRect& clip);
// One glyph in `cell`, limited to `clip`: over its background when opaque, blended
// into what the image shows when not.
void paintGlyph(NativeWindow& w, const GlyphMasks& masks, uint8_t glyph, QRgb fg, QRgb bg, bool opaque,
                const QRect& cell, const QRect& clip);
// A fixed-pitch text operation's cells, limited to `clip`.
void drawCells(NativeWindow& w, const ResolvedFont& f, const orv::DrawOp& op, std::string_view text, const QRect& clip);
// Copies each row y of `target` from row y - dy, columns moved by dx.
void moveRows(NativeWindow& w, const QRect& target, int dx, int dy);
// The client area moved by dy rows: the ring turns, and the uncovered strip keeps
// what it showed, as moving the pixels would have left it.
void turnRing(NativeWindow& w, int dy);

// The cell grid (cell_grid.cpp). Each takes an operation into the cells, or says
// that it cannot (false), before anything has changed.
bool cellText(NativeWindow& w, const ResolvedFont& f, const orv::DrawOp& op);
// The common case first: opaque text in the grid's font, on whole cells of one row
// inside the grid, with no background beyond its cells.
bool cellRun(NativeWindow& w, const orv::DrawOp& op);
// And a fill of whole cells of one row, up to or past the grid's right edge.
bool cellRowFill(NativeWindow& w, const orv::DrawOp& op);
// False when every cell of the area was that colour already.
bool cellFill(NativeWindow& w, QRect area, QRgb colour);
bool cellScroll(NativeWindow& w, const orv::DrawOp& op);
// The cells in `area` rendered and given back to the image, before pixels there are
// read or drawn directly.
void handToImage(NativeWindow& w, const QRect& area);
void renderDirtyCells(NativeWindow& w);
// Every cell given back to the image and the grid forgotten.
void dropGrid(NativeWindow& w);

}  // namespace orvqt

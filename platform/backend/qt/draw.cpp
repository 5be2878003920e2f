// The drawing operations of runtime windows, rasterised into each window's backing
// image, and the fonts they use. Fixed-pitch text, fills and scrolls by whole rows go
// into the window's character cells (cell_grid.cpp), which reach the image when the
// window is shown, once per display frame at most; everything else is drawn at once,
// after the cells it touches are in the image. Scrolling the whole window moves the
// row where the image starts (the image is a ring of pixel rows) instead of moving
// every pixel. What is shown is what drawing every operation at once would show.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "box_glyphs.h"
#include "draw_internal.h"

namespace orvqt {
namespace {

// Asked for by name: the generic "monospace" family may resolve to a proportional
// font on these systems. DejaVu Sans Mono has every code page 437 glyph.
constexpr const char* kFixedFamily = "DejaVu Sans Mono";
constexpr const char* kProportionalFamily = "DejaVu Sans";

QColor color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// QFontMetrics would count glyphs that a fallback font supplies; the raw font tells
// whether the terminal font itself has them.
void warnMissingGlyphs(const QFont& font) {
    QRawFont raw = QRawFont::fromFont(font);
    int missing = 0;
    for (int b = 1; b < 256; ++b)
        if (b != ' ' && !raw.supportsCharacter(QChar(cp437ToUnicode(static_cast<uint8_t>(b))))) ++missing;
    if (missing)
        std::fprintf(stderr,
                     "orvplat: the terminal font \"%s\" lacks %d code page 437 glyphs (install fonts-dejavu-core)\n",
                     raw.familyName().toLocal8Bit().constData(), missing);
}

ResolvedFont makeFont(const orv::FontSpec& spec) {
    ResolvedFont f;
    f.fixedPitch = spec.fixedPitch;
    f.cp437 = spec.cp437;
    f.height = spec.height;
    QFont font(spec.fixedPitch ? kFixedFamily : kProportionalFamily);
    font.setStyleHint(spec.fixedPitch ? QFont::TypeWriter : QFont::SansSerif, QFont::PreferMatch);
    font.setHintingPreference(QFont::PreferFullHinting);
    // The largest pixel size whose line fits the cell height.
    int size = spec.height;
    for (; size > 4; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).height() <= spec.height) break;
    }
    font.setPixelSize(size);
    QFontMetrics m(font);
    f.font = font;
    if (spec.cp437) warnMissingGlyphs(font);
    f.cellWidth = std::max(1, m.horizontalAdvance(QLatin1Char('X')));
    f.ascent = m.ascent() + (spec.height - m.height()) / 2;
    return f;
}

QString textOf(const ResolvedFont& f, const char* text, int count) {
    if (f.cp437) return cp437String(std::string(text, static_cast<size_t>(count)));
    return QString::fromLatin1(text, count);
}

GlyphMasks renderMasks(const ResolvedFont& f) {
    GlyphMasks m;
    m.width = f.cellWidth;
    m.height = f.height;
    m.coverage.assign(static_cast<size_t>(256) * m.width * m.height, 0);
    QImage cell(m.width, m.height, QImage::Format_RGB32);
    for (int b = 0; b < 256; ++b) {
        if (b == ' ' || (f.cp437 && b == 0)) continue;
        uint8_t* out = m.coverage.data() + static_cast<size_t>(b) * m.width * m.height;
        if (f.cp437 && drawBoxGlyph(static_cast<uint8_t>(b), m.width, m.height, out)) continue;
        cell.fill(Qt::black);
        {
            QPainter p(&cell);
            p.setFont(f.font);
            p.setPen(Qt::white);
            QChar glyph = f.cp437 ? QChar(cp437ToUnicode(static_cast<uint8_t>(b))) : QChar(static_cast<char16_t>(b));
            // Fallback glyphs may be wider than the cell: the cell image clips them.
            p.drawText(0, f.ascent, QString(glyph));
        }
        for (int y = 0; y < m.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(cell.constScanLine(y));
            for (int x = 0; x < m.width; ++x) out[y * m.width + x] = static_cast<uint8_t>(qRed(line[x]));
        }
    }
    for (int b = 0; b < 256; ++b) {
        const uint8_t* c = m.of(static_cast<uint8_t>(b));
        m.blank[b] = std::all_of(c, c + m.width * m.height, [](uint8_t a) { return a == 0; });
    }
    return m;
}

QRgb blend(QRgb fg, QRgb bg, unsigned a) {
    auto mix = [a](int f, int b) { return b + ((f - b) * static_cast<int>(a) + 127) / 255; };
    return qRgb(mix(qRed(fg), qRed(bg)), mix(qGreen(fg), qGreen(bg)), mix(qBlue(fg), qBlue(bg)));
}

}  // namespace

const GlyphMasks& renderMasksOf(const ResolvedFont& f) {
    static std::map<const ResolvedFont*, GlyphMasks> cache;
    GlyphMasks& m = cache.emplace(&f, renderMasks(f)).first->second;
    m.id = static_cast<uint16_t>(cache.size());
    f.masks = &m;
    return m;
}

void fillPixels(NativeWindow& w, QRect area, QRgb c, const QRect& clip) {
    area = meet(area, clip);
    if (area.isEmpty()) return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = rowOf(w, y);
        std::fill(line + area.left(), line + area.right() + 1, c);
    }
}

// The 256 coverage levels between two colours; runs mostly repeat the last pair.
namespace {
const QRgb* levelsBetween(QRgb fg, QRgb bg) {
    static QRgb levels[256];
    static QRgb lastFg = 1, lastBg = 1;  // no colour of the form 0xffRRGGBB
    if (fg != lastFg || bg != lastBg) {
        for (unsigned a = 0; a < 256; ++a) levels[a] = blend(fg, bg, a);
        lastFg = fg;
        lastBg = bg;
    }
    return levels;
}

}  // namespace

void paintGlyph(NativeWindow& w, const GlyphMasks& masks, uint8_t glyph, QRgb fg, QRgb bg, bool opaque,
                const QRect& cell, const QRect& clip) {
    QRect visible = meet(cell, clip);
    if (visible.isEmpty()) return;
    if (masks.blank[glyph]) {
        if (opaque) fillPixels(w, visible, bg, visible);
        return;
    }
    const uint8_t* mask = masks.of(glyph);
    const QRgb* levels = opaque ? levelsBetween(fg, bg) : nullptr;
    for (int y = visible.top(); y <= visible.bottom(); ++y) {
        QRgb* line = rowOf(w, y);
        const uint8_t* row = mask + (y - cell.top()) * masks.width - cell.left();
        if (levels) {
            for (int x = visible.left(); x <= visible.right(); ++x) line[x] = levels[row[x]];
        } else {
            for (int x = visible.left(); x <= visible.right(); ++x)
                if (row[x]) line[x] = blend(fg, line[x], row[x]);
        }
    }
}

// Each cell is drawn into its own rectangle over its background. Stretches of blank
// cells in an opaque run are plain fills.
void drawCells(NativeWindow& w, const ResolvedFont& f, const orv::DrawOp& op, std::string_view text,
               const QRect& clip) {
    const GlyphMasks& masks = masksOf(f);
    QRgb fg = rgb(op.fg), bg = rgb(op.bg);
    size_t count = text.size();
    for (size_t i = 0; i < count;) {
        auto b = static_cast<uint8_t>(text[i]);
        size_t n = 1;
        if (masks.blank[b]) {
            while (i + n < count && masks.blank[static_cast<uint8_t>(text[i + n])]) ++n;
            if (op.opaque)
                fillPixels(
                    w,
                    QRect(op.x + static_cast<int>(i) * f.cellWidth, op.y, static_cast<int>(n) * f.cellWidth, f.height),
                    bg, clip);
            i += n;
            continue;
        }
        QRect cell(op.x + static_cast<int>(i) * f.cellWidth, op.y, f.cellWidth, f.height);
        ++i;
        paintGlyph(w, masks, b, fg, bg, op.opaque, cell, clip);
    }
}

namespace {

// The cells of a fixed-pitch text operation.
QRect cellsOf(const ResolvedFont& f, const orv::DrawOp& op, size_t cells) {
    return QRect(op.x, op.y, f.cellWidth * static_cast<int>(cells), f.height);
}

// The control's icon while it has no emulation: a small terminal screen.
void drawIcon(QPainter& p, const orv::DrawOp& op) {
    QRect screen(op.x + 2, op.y + 2, 24, 18);
    p.fillRect(screen, QColor(0, 0, 128));
    p.setPen(QColor(192, 192, 192));
    p.drawRect(screen.adjusted(0, 0, -1, -1));
    p.fillRect(QRect(op.x + 5, op.y + 6, 10, 2), QColor(255, 255, 255));
    p.fillRect(QRect(op.x + 5, op.y + 10, 16, 2), QColor(255, 255, 255));
}

// The ring turned so that the image starts at row 0 again, for drawing through
// QPainter and for copying the image whole.
void straightenRing(NativeWindow& w) {
    if (w.ringTop == 0 || !w.pixels) return;
    uchar* bits = w.pixels;
    std::rotate(bits, bits + static_cast<qsizetype>(w.ringTop) * w.stride,
                bits + static_cast<qsizetype>(w.imageHeight) * w.stride);
    w.ringTop = 0;
}

void drawText(NativeWindow& w, const orv::DrawOp& op, std::string_view text, const QRect& clip) {
    const ResolvedFont& f = resolveFont(op.font);
    QRect box = op.opaque ? qrect(op.rect) : QRect();
    if (f.fixedPitch && !text.empty()) {
        // The cells paint their own background; only what lies outside them is filled.
        if (!box.isEmpty() && !within(cellsOf(f, op, text.size()), box)) fillPixels(w, box, rgb(op.bg), clip);
        drawCells(w, f, op, text, clip);
        return;
    }
    if (!box.isEmpty()) fillPixels(w, box, rgb(op.bg), clip);
    if (text.empty()) return;
    straightenRing(w);
    {
        QPainter p(&w.image);
        p.setFont(f.font);
        p.setPen(color(op.fg));
        p.setClipRect(op.opaque ? (qrect(op.rect) & clip) : clip);
        p.drawText(op.x, op.y + f.ascent, textOf(f, text.data(), static_cast<int>(text.size())));
    }
    takePixels(w);
}

// Draws the operation into the image at once, limited to `clip`.
void rasterise(NativeWindow& w, const orv::DrawOp& op, const QRect& clip) {
    switch (op.kind) {
    case orv::DrawOp::Text: drawText(w, op, op.text, clip); break;
    case orv::DrawOp::Fill: fillPixels(w, qrect(op.rect), rgb(op.bg), clip); break;
    case orv::DrawOp::Scroll:
        moveRows(w, qrect(op.rect).translated(op.dx, op.dy) & qrect(op.rect), op.dx, op.dy);
        break;
    case orv::DrawOp::Icon: {
        straightenRing(w);
        {
            QPainter p(&w.image);
            p.setClipRect(clip);
            drawIcon(p, op);
        }
        takePixels(w);
        break;
    }
    }
}

// What an operation may change, and what it wholly paints over.
QRect reachOf(const NativeWindow& w, const orv::DrawOp& op) {
    QRect all = clientRect(w);
    switch (op.kind) {
    case orv::DrawOp::Fill: return meet(qrect(op.rect), all);
    case orv::DrawOp::Text: {
        const ResolvedFont& f = resolveFont(op.font);
        if (!f.fixedPitch) return all;
        QRect r = cellsOf(f, op, op.text.size());
        if (op.opaque) r = join(r, qrect(op.rect));
        return meet(r, all);
    }
    case orv::DrawOp::Icon: return meet(QRect(op.x, op.y, 32, 32), all);
    default: return all;
    }
}

// Scrolling the whole client area up or down by at most half its height.
bool turnsRing(const NativeWindow& w, const orv::DrawOp& op) {
    int d = std::abs(int{op.dy});
    return qrect(op.rect) == clientRect(w) && op.dx == 0 && d != 0 && 2 * d <= w.imageHeight;
}

bool immediate = false;

}  // namespace

// Moves the pixels of the area in place, row by row in the order that keeps the
// source intact.
void moveRows(NativeWindow& w, const QRect& target, int dx, int dy) {
    if (target.isEmpty()) return;
    size_t bytes = static_cast<size_t>(target.width()) * sizeof(QRgb);
    auto copyRow = [&](int y) {
        std::memmove(rowOf(w, y) + target.left(), rowOf(w, y - dy) + target.left() - dx, bytes);
    };
    if (dy > 0)
        for (int y = target.bottom(); y >= target.top(); --y) copyRow(y);
    else
        for (int y = target.top(); y <= target.bottom(); ++y) copyRow(y);
}

void turnRing(NativeWindow& w, int dy) {
    int h = w.imageHeight;
    w.ringTop = ((w.ringTop - dy) % h + h) % h;
    int d = std::abs(dy);
    moveRows(w, dy < 0 ? QRect(0, h - d, w.imageWidth, d) : QRect(0, 0, w.imageWidth, d), 0, -dy);
}

void flushDrawing(NativeWindow& w) { renderDirtyCells(w); }

void straightenImage(NativeWindow& w) {
    dropGrid(w);
    straightenRing(w);
}

void paintImage(QPainter& p, NativeWindow& w, const QRect& area) {
    flushDrawing(w);
    QRect want = area & clientRect(w);
    if (want.isEmpty()) return;
    int h = w.image.height();
    // Client rows [0, h - ringTop) are image rows [ringTop, h); the rest wrap to the top.
    int split = h - w.ringTop;
    QRect upper = want & QRect(0, 0, w.image.width(), split);
    QRect lower = want & QRect(0, split, w.image.width(), h - split);
    if (!upper.isEmpty()) p.drawImage(upper.topLeft(), w.image, upper.translated(0, w.ringTop));
    if (!lower.isEmpty()) p.drawImage(lower.topLeft(), w.image, lower.translated(0, -split));
}

void setImmediateDrawing(bool on) { immediate = on; }
bool immediateDrawing() { return immediate; }

namespace {

void drawInto(NativeWindow& w, const orv::DrawOp& op) {
    if (immediate) {
        dropGrid(w);
        rasterise(w, op, clientRect(w));
        return;
    }
    if (cellRun(w, op) || cellRowFill(w, op)) return;
    switch (op.kind) {
    case orv::DrawOp::Fill: w.callChangedNothing = !cellFill(w, qrect(op.rect), rgb(op.bg)); return;
    case orv::DrawOp::Scroll:
        if (cellScroll(w, op)) return;
        if (turnsRing(w, op)) {
            handToImage(w, clientRect(w));
            turnRing(w, op.dy);
            return;
        }
        break;
    case orv::DrawOp::Text:
        if (op.font.fixedPitch && cellText(w, resolveFont(op.font), op)) return;
        break;
    case orv::DrawOp::Icon: break;
    }
    QRect reach = reachOf(w, op);
    if (op.kind == orv::DrawOp::Scroll) reach = clientRect(w);  // it reads as well
    handToImage(w, reach);
    rasterise(w, op, clientRect(w));
}

}  // namespace

void drawOp(NativeWindow& w, const orv::DrawOp& op) {
    if (!w.pixels) return;
    w.callChangedNothing = false;
    w.callChanged = QRect();
    drawInto(w, op);
    if (w.callChangedNothing) return;
    QRect changed = !w.callChanged.isEmpty()         ? w.callChanged
                    : op.kind == orv::DrawOp::Scroll ? meet(qrect(op.rect), clientRect(w))
                                                     : reachOf(w, op);
    w.unshown = join(w.unshown, changed);
}

QRect unshownPart(NativeWindow& w, const QRect& asked) {
    QRect part = w.unshownAll ? asked : meet(asked, w.unshown);
    // What it leaves out waits for a present that names it.
    if (within(asked, clientRect(w))) {
        w.unshownAll = false;
        w.unshown = QRect();
    } else if (!w.unshownAll && within(asked, w.unshown)) {
        w.unshown = QRect();
    }
    return part;
}

LastFont lastFont;

const ResolvedFont& findFont(const orv::FontSpec& spec) {
    static std::map<std::tuple<bool, int, bool>, ResolvedFont> fonts;
    auto key = std::make_tuple(spec.fixedPitch, int{spec.height}, spec.cp437);
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.emplace(key, makeFont(spec)).first;
    lastFont = LastFont{spec, &it->second};
    return it->second;
}

SIZE textExtent(const orv::FontSpec& spec, const char* text, int16_t count) {
    const ResolvedFont& f = resolveFont(spec);
    if (f.fixedPitch) return SIZE{static_cast<int16_t>(f.cellWidth * count), static_cast<int16_t>(f.height)};
    QFontMetrics m(f.font);
    return SIZE{static_cast<int16_t>(m.horizontalAdvance(textOf(f, text, count))), static_cast<int16_t>(f.height)};
}

}  // namespace orvqt

// The drawing operations rasterised into a window's backing image, and the fonts
// they use.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#include <cstdio>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "qt_internal.h"

namespace orvqt {
namespace {

// Asked for by name: the generic "monospace" family may resolve to a proportional
// font on these systems. DejaVu Sans Mono has every code page 437 glyph.
constexpr const char* kFixedFamily = "DejaVu Sans Mono";
constexpr const char* kProportionalFamily = "DejaVu Sans";

QColor color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
QRgb rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }


// QFontMetrics would count glyphs that a fallback font supplies; the raw font tells
// whether the terminal font itself has them.
void warnMissingGlyphs(const QFont& font) {
    QRawFont raw = QRawFont::fromFont(font);
    int missing = 0;
    for (int b = 1; b < 256; ++b)
        if (b != ' ' && !raw.supportsCharacter(QChar(cp437ToUnicode(static_cast<uint8_t>(b))))) ++missing;
    if (missing)
        std::fprintf(stderr, "orvplat: the terminal font \"%s\" lacks %d code page 437 glyphs (install fonts-dejavu-core)\n",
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

// Coverage of every byte's glyph in one cell, rendered once per font: drawing a cell
// is then a blend of two colours, without text layout.
struct GlyphMasks {
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;  // 256 cells of width x height
    bool blank[256] = {};           // no pixel covered: the cell is its background
    const uint8_t* of(uint8_t b) const { return coverage.data() + static_cast<size_t>(b) * width * height; }
};

GlyphMasks renderMasks(const ResolvedFont& f) {
    GlyphMasks m;
    m.width = f.cellWidth;
    m.height = f.height;
    m.coverage.assign(static_cast<size_t>(256) * m.width * m.height, 0);
    QImage cell(m.width, m.height, QImage::Format_RGB32);
    for (int b = 0; b < 256; ++b) {
        if (b == ' ' || (f.cp437 && b == 0)) continue;
        cell.fill(Qt::black);
        {
            QPainter p(&cell);
            p.setFont(f.font);
            p.setPen(Qt::white);
            QChar glyph = f.cp437 ? QChar(cp437ToUnicode(static_cast<uint8_t>(b))) : QChar(static_cast<char16_t>(b));
            // Fallback glyphs may be wider than the cell: the cell image clips them.
            p.drawText(0, f.ascent, QString(glyph));
        }
        uint8_t* out = m.coverage.data() + static_cast<size_t>(b) * m.width * m.height;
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

const GlyphMasks& masksOf(const ResolvedFont& f) {
    static std::map<const ResolvedFont*, GlyphMasks> cache;
    auto it = cache.find(&f);
    if (it == cache.end()) it = cache.emplace(&f, renderMasks(f)).first;
    return it->second;
}

QRgb blend(QRgb fg, QRgb bg, unsigned a) {
    auto mix = [a](int f, int b) { return b + ((f - b) * static_cast<int>(a) + 127) / 255; };
    return qRgb(mix(qRed(fg), qRed(bg)), mix(qGreen(fg), qGreen(bg)), mix(qBlue(fg), qBlue(bg)));
}

void fillPixels(QImage& image, QRect area, QRgb c) {
    area &= image.rect();
    if (area.isEmpty()) return;
    uchar* bits = image.bits();
    qsizetype stride = image.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
        std::fill(line + area.left(), line + area.right() + 1, c);
    }
}

// The 256 coverage levels between two colours; runs mostly repeat the last pair.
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

// Each cell is drawn into its own rectangle over its background. Stretches of blank
// cells in an opaque run are plain fills.
void drawCells(QImage& image, const ResolvedFont& f, const orv::DrawOp& op) {
    const GlyphMasks& masks = masksOf(f);
    QRgb fg = rgb(op.fg), bg = rgb(op.bg);
    QRect bounds = image.rect();
    uchar* bits = image.bits();
    qsizetype stride = image.bytesPerLine();
    size_t count = op.text.size();
    for (size_t i = 0; i < count;) {
        auto b = static_cast<uint8_t>(op.text[i]);
        size_t n = 1;
        if (masks.blank[b]) {
            while (i + n < count && masks.blank[static_cast<uint8_t>(op.text[i + n])]) ++n;
            if (op.opaque)
                fillPixels(image, QRect(op.x + static_cast<int>(i) * f.cellWidth, op.y, static_cast<int>(n) * f.cellWidth, f.height), bg);
            i += n;
            continue;
        }
        QRect cell(op.x + static_cast<int>(i) * f.cellWidth, op.y, f.cellWidth, f.height);
        ++i;
        QRect visible = cell & bounds;
        if (visible.isEmpty()) continue;
        const uint8_t* mask = masks.of(b);
        const QRgb* levels = op.opaque ? levelsBetween(fg, bg) : nullptr;
        for (int y = visible.top(); y <= visible.bottom(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(bits + y * stride);
            const uint8_t* row = mask + (y - cell.top()) * masks.width - cell.left();
            if (levels) {
                for (int x = visible.left(); x <= visible.right(); ++x) line[x] = levels[row[x]];
            } else {
                for (int x = visible.left(); x <= visible.right(); ++x)
                    if (row[x]) line[x] = blend(fg, line[x], row[x]);
            }
        }
    }
}

void drawText(QImage& image, const orv::DrawOp& op) {
    const ResolvedFont& f = resolveFont(op.font);
    QRect box = op.opaque ? qrect(op.rect) : QRect();
    if (f.fixedPitch && !op.text.empty()) {
        // The cells paint their own background; only what lies outside them is filled.
        QRect cells(op.x, op.y, f.cellWidth * static_cast<int>(op.text.size()), f.height);
        if (!box.isEmpty() && !cells.contains(box)) fillPixels(image, box, rgb(op.bg));
        drawCells(image, f, op);
        return;
    }
    if (!box.isEmpty()) fillPixels(image, box, rgb(op.bg));
    if (op.text.empty()) return;
    QPainter p(&image);
    p.setFont(f.font);
    p.setPen(color(op.fg));
    if (op.opaque) p.setClipRect(qrect(op.rect));
    p.drawText(op.x, op.y + f.ascent, textOf(f, op.text.data(), static_cast<int>(op.text.size())));
}

// Moves the pixels of the area in place, row by row in the order that keeps the
// source intact.
void drawScroll(QImage& image, const orv::DrawOp& op) {
    QRect area = qrect(op.rect) & image.rect();
    QRect target = area.translated(op.dx, op.dy) & area;
    if (target.isEmpty()) return;
    size_t bytes = static_cast<size_t>(target.width()) * sizeof(QRgb);
    uchar* bits = image.bits();
    qsizetype stride = image.bytesPerLine();
    auto copyRow = [&](int y) {
        QRgb* to = reinterpret_cast<QRgb*>(bits + y * stride) + target.left();
        const QRgb* from = reinterpret_cast<const QRgb*>(bits + (y - op.dy) * stride) + target.left() - op.dx;
        std::memmove(to, from, bytes);
    };
    if (op.dy > 0)
        for (int y = target.bottom(); y >= target.top(); --y) copyRow(y);
    else
        for (int y = target.top(); y <= target.bottom(); ++y) copyRow(y);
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

}  // namespace

QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

const ResolvedFont& resolveFont(const orv::FontSpec& spec) {
    static std::map<std::tuple<bool, int, bool>, ResolvedFont> fonts;
    auto key = std::make_tuple(spec.fixedPitch, int{spec.height}, spec.cp437);
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.emplace(key, makeFont(spec)).first;
    return it->second;
}

SIZE textExtent(const orv::FontSpec& spec, const char* text, int16_t count) {
    const ResolvedFont& f = resolveFont(spec);
    if (f.fixedPitch) return SIZE{static_cast<int16_t>(f.cellWidth * count), static_cast<int16_t>(f.height)};
    QFontMetrics m(f.font);
    return SIZE{static_cast<int16_t>(m.horizontalAdvance(textOf(f, text, count))), static_cast<int16_t>(f.height)};
}

void drawOp(NativeWindow& w, const orv::DrawOp& op) {
    if (w.image.isNull()) return;
    switch (op.kind) {
    case orv::DrawOp::Text: drawText(w.image, op); break;
    case orv::DrawOp::Fill: fillPixels(w.image, qrect(op.rect), rgb(op.bg)); break;
    case orv::DrawOp::Scroll: drawScroll(w.image, op); break;
    case orv::DrawOp::Icon: {
        QPainter p(&w.image);
        drawIcon(p, op);
        break;
    }
    }
}

}  // namespace orvqt

// The drawing operations rasterised into a window's backing image, and the fonts
// they use.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <map>

#include "qt_internal.h"

namespace orvqt {
namespace {

// Asked for by name: the generic "monospace" family may resolve to a proportional
// font on these systems. DejaVu Sans Mono has every code page 437 glyph.
constexpr const char* kFixedFamily = "DejaVu Sans Mono";
constexpr const char* kProportionalFamily = "DejaVu Sans";

QColor color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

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
    f.cellWidth = std::max(1, m.horizontalAdvance(QLatin1Char('X')));
    f.ascent = m.ascent() + (spec.height - m.height()) / 2;
    return f;
}

QString textOf(const ResolvedFont& f, const char* text, int count) {
    if (f.cp437) return cp437String(std::string(text, static_cast<size_t>(count)));
    return QString::fromLatin1(text, count);
}

void drawCells(QPainter& p, const ResolvedFont& f, int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == ' ' || (f.cp437 && b == 0)) continue;
        QRect cell(x + static_cast<int>(i) * f.cellWidth, y, f.cellWidth, f.height);
        // Fallback glyphs may be wider than the cell: each stays inside its own.
        p.setClipRect(cell);
        QChar glyph = f.cp437 ? QChar(cp437ToUnicode(b)) : QChar(static_cast<char16_t>(b));
        p.drawText(cell.x(), y + f.ascent, QString(glyph));
    }
    p.setClipping(false);
}

void drawText(QPainter& p, const orv::DrawOp& op) {
    const ResolvedFont& f = resolveFont(orv::fontSpec(op.font));
    if (op.opaque && op.rect.right > op.rect.left && op.rect.bottom > op.rect.top) p.fillRect(qrect(op.rect), color(op.bg));
    if (op.text.empty()) return;
    p.setFont(f.font);
    p.setPen(color(op.fg));
    if (f.fixedPitch) {
        drawCells(p, f, op.x, op.y, op.text);
        return;
    }
    if (op.opaque) p.setClipRect(qrect(op.rect));
    p.drawText(op.x, op.y + f.ascent, textOf(f, op.text.data(), static_cast<int>(op.text.size())));
    p.setClipping(false);
}

void drawScroll(QPainter& p, QImage& image, const orv::DrawOp& op) {
    QRect area = qrect(op.rect);
    QImage moved = image.copy(area);
    p.setClipRect(area);
    p.drawImage(area.topLeft() + QPoint(op.dx, op.dy), moved);
    p.setClipping(false);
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
    QPainter p(&w.image);
    switch (op.kind) {
    case orv::DrawOp::Text: drawText(p, op); break;
    case orv::DrawOp::Fill: p.fillRect(qrect(op.rect), color(op.bg)); break;
    case orv::DrawOp::Scroll: drawScroll(p, w.image, op); break;
    case orv::DrawOp::Icon: drawIcon(p, op); break;
    }
}

}  // namespace orvqt

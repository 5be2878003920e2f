// The drawing operations rasterised into a window's backing image, and the fonts
// they use. Operations wait in a list until the window is shown, once per display
// frame at most; a later operation that paints over an earlier one wholly replaces
// it, and scrolling the whole window moves the row where the image starts (the image
// is a ring of pixel rows) instead of moving every pixel. What is shown is what
// drawing every operation at once would have shown.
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


// Row y of the client area in the ring.
QRgb* rowOf(NativeWindow& w, int y) {
    int h = w.image.height();
    int at = y + w.ringTop;
    if (at >= h) at -= h;
    return reinterpret_cast<QRgb*>(w.image.bits() + static_cast<qsizetype>(at) * w.image.bytesPerLine());
}

QRect clientRect(const NativeWindow& w) { return QRect(QPoint(0, 0), w.image.size()); }

void fillPixels(NativeWindow& w, QRect area, QRgb c, const QRect& clip) {
    area = meet(area, clip);
    if (area.isEmpty()) return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = rowOf(w, y);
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
void drawCells(NativeWindow& w, const ResolvedFont& f, const orv::DrawOp& op, std::string_view text, const QRect& clip) {
    const GlyphMasks& masks = masksOf(f);
    QRgb fg = rgb(op.fg), bg = rgb(op.bg);
    size_t count = text.size();
    for (size_t i = 0; i < count;) {
        auto b = static_cast<uint8_t>(text[i]);
        size_t n = 1;
        if (masks.blank[b]) {
            while (i + n < count && masks.blank[static_cast<uint8_t>(text[i + n])]) ++n;
            if (op.opaque)
                fillPixels(w, QRect(op.x + static_cast<int>(i) * f.cellWidth, op.y, static_cast<int>(n) * f.cellWidth, f.height), bg,
                           clip);
            i += n;
            continue;
        }
        QRect cell(op.x + static_cast<int>(i) * f.cellWidth, op.y, f.cellWidth, f.height);
        ++i;
        QRect visible = meet(cell, clip);
        if (visible.isEmpty()) continue;
        const uint8_t* mask = masks.of(b);
        const QRgb* levels = op.opaque ? levelsBetween(fg, bg) : nullptr;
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
}

// The cells of a fixed-pitch text operation.
QRect cellsOf(const ResolvedFont& f, const orv::DrawOp& op, size_t cells) {
    return QRect(op.x, op.y, f.cellWidth * static_cast<int>(cells), f.height);
}

bool needsPainter(const orv::DrawOp& op) {
    return op.kind == orv::DrawOp::Icon || (op.kind == orv::DrawOp::Text && !op.font.fixedPitch && !op.text.empty());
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
    if (w.ringTop == 0 || w.image.isNull()) return;
    uchar* bits = w.image.bits();
    qsizetype stride = w.image.bytesPerLine();
    std::rotate(bits, bits + static_cast<qsizetype>(w.ringTop) * stride, bits + static_cast<qsizetype>(w.image.height()) * stride);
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
    QPainter p(&w.image);
    p.setFont(f.font);
    p.setPen(color(op.fg));
    p.setClipRect(op.opaque ? (qrect(op.rect) & clip) : clip);
    p.drawText(op.x, op.y + f.ascent, textOf(f, text.data(), static_cast<int>(text.size())));
}

// Moves the pixels of the area in place, row by row in the order that keeps the
// source intact.
void moveRows(NativeWindow& w, const QRect& target, int dx, int dy) {
    if (target.isEmpty()) return;
    size_t bytes = static_cast<size_t>(target.width()) * sizeof(QRgb);
    auto copyRow = [&](int y) { std::memmove(rowOf(w, y) + target.left(), rowOf(w, y - dy) + target.left() - dx, bytes); };
    if (dy > 0)
        for (int y = target.bottom(); y >= target.top(); --y) copyRow(y);
    else
        for (int y = target.top(); y <= target.bottom(); ++y) copyRow(y);
}

// `text` is the operation's text, wherever it is kept.
void rasterise(NativeWindow& w, const PendingDraw& d, std::string_view text) {
    if (d.copyFrom != 0) {
        moveRows(w, d.clip, 0, -d.copyFrom);
        return;
    }
    const orv::DrawOp& op = d.op;
    switch (op.kind) {
    case orv::DrawOp::Text: drawText(w, op, text, d.clip); break;
    case orv::DrawOp::Fill: fillPixels(w, qrect(op.rect), rgb(op.bg), d.clip); break;
    case orv::DrawOp::Scroll: moveRows(w, qrect(op.rect).translated(op.dx, op.dy) & qrect(op.rect), op.dx, op.dy); break;
    case orv::DrawOp::Icon: {
        straightenRing(w);
        QPainter p(&w.image);
        p.setClipRect(d.clip);
        drawIcon(p, op);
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
    default: return all;
    }
}

QRect coverOf(const NativeWindow& w, const orv::DrawOp& op) {
    QRect all = clientRect(w);
    if (op.kind == orv::DrawOp::Fill) return meet(qrect(op.rect), all);
    if (op.kind != orv::DrawOp::Text || !op.opaque || !op.font.fixedPitch) return QRect();
    const ResolvedFont& f = resolveFont(op.font);
    QRect cells = op.text.empty() ? QRect() : cellsOf(f, op, op.text.size());
    QRect box = qrect(op.rect);
    // Both are painted whole; their union only when one holds the other.
    if (box.isEmpty() || within(cells, box)) return meet(cells, all);
    if (cells.isEmpty() || within(box, cells)) return meet(box, all);
    return meet(cells.width() * cells.height() >= box.width() * box.height() ? cells : box, all);
}

// What of `clip` is left outside `cover` when that is one rectangle: a cover across
// the clip's whole height takes a left or right part off, across its whole width a
// top or bottom part. Anything else leaves the clip as it is.
QRect uncovered(const QRect& clip, const QRect& cover) {
    QRect r = clip;
    if (cover.top() <= r.top() && cover.bottom() >= r.bottom()) {
        if (cover.left() <= r.left() && cover.right() >= r.left()) r.setLeft(cover.right() + 1);
        else if (cover.right() >= r.right() && cover.left() <= r.right()) r.setRight(cover.left() - 1);
    } else if (cover.left() <= r.left() && cover.right() >= r.right()) {
        if (cover.top() <= r.top() && cover.bottom() >= r.top()) r.setTop(cover.bottom() + 1);
        else if (cover.bottom() >= r.bottom() && cover.top() <= r.bottom()) r.setBottom(cover.top() - 1);
    }
    return r;
}

// Plain comparisons: QRect's own are calls into the library, and these run for every
// waiting operation on every new one.
bool meets(const QRect& a, const QRect& b) {
    return a.left() <= b.right() && b.left() <= a.right() && a.top() <= b.bottom() && b.top() <= a.bottom();
}
bool holds(const QRect& outer, const QRect& inner) {
    return outer.left() <= inner.left() && outer.right() >= inner.right() && outer.top() <= inner.top() &&
           outer.bottom() >= inner.bottom();
}

// The bands of the backing image's rows an area touches, one bit each, and for each
// band the set of waiting entries that touch it: the entries a new operation may
// paint over are found from the few bands it covers, without a look at the others.
// Bands are counted in image rows, where a turn of the ring leaves them. An entry's
// bands may be more than it touches after it was trimmed or scrolled, never fewer.
// A copy is taken to touch every band: it must be seen whatever the new operation
// covers, since it reads pixels.
constexpr int kBands = 64;

// The image keeps its size while a list waits; a new list takes the band height anew.
void startBands(NativeWindow& w) {
    int h = std::max(1, w.image.height());
    int shift = 0;
    while (((h - 1) >> shift) >= kBands) ++shift;
    w.bandShift = shift;
    w.bandImageHeight = h;
}

uint64_t bandRange(int first, int last) {
    uint64_t upTo = last >= kBands - 1 ? ~uint64_t{0} : (uint64_t{1} << (last + 1)) - 1;
    return upTo & ~((uint64_t{1} << first) - 1);
}

uint64_t bandsOf(const NativeWindow& w, const QRect& r) {
    if (r.isEmpty()) return 0;
    int h = w.bandImageHeight, s = w.bandShift;
    int top = std::clamp(r.top(), 0, h - 1) + w.ringTop, bottom = std::clamp(r.bottom(), 0, h - 1) + w.ringTop;
    if (top >= h) top -= h, bottom -= h;
    if (bottom < h) return bandRange(top >> s, bottom >> s);
    return bandRange(top >> s, (h - 1) >> s) | bandRange(0, (bottom - h) >> s);
}

uint64_t entryBands(const NativeWindow& w, const PendingDraw& d) {
    return d.copyFrom != 0 ? ~uint64_t{0} : bandsOf(w, d.clip.translated(0, w.pendingShift));
}

void markBands(NativeWindow& w, size_t entry, uint64_t bands, bool on) {
    uint64_t bit = uint64_t{1} << (entry & 63);
    size_t word = entry >> 6;
    for (; bands; bands &= bands - 1) {
        uint64_t& slot = w.bandEntries[static_cast<size_t>(__builtin_ctzll(bands)) * w.bandWords + word];
        slot = on ? (slot | bit) : (slot & ~bit);
    }
}

void rebuildBandEntries(NativeWindow& w, size_t words) {
    w.bandWords = words;
    w.bandEntries.assign(kBands * words, 0);
    for (size_t i = 0; i < w.pending.size(); ++i) markBands(w, i, w.pendingBands[i], true);
}

void dropEntry(NativeWindow& w, size_t i) {
    PendingDraw& d = w.pending[i];
    d.dropped = true;
    markBands(w, i, w.pendingBands[i], false);
    w.pendingBands[i] = 0;
    ++w.droppedPending;
    if (d.copyFrom != 0) --w.pendingCopies;
}

// Every field of the operation but its text, which waits in the window's text store:
// a copy of the text per operation would cost an allocation each.
orv::DrawOp withoutText(const orv::DrawOp& op) {
    orv::DrawOp o;
    o.kind = op.kind;
    o.rect = op.rect;
    o.x = op.x;
    o.y = op.y;
    o.dx = op.dx;
    o.dy = op.dy;
    o.fg = op.fg;
    o.bg = op.bg;
    o.opaque = op.opaque;
    o.font = op.font;
    return o;
}

// `clip` is in client coordinates.
void addPending(NativeWindow& w, const orv::DrawOp& op, const QRect& clip, int copyFrom = 0) {
    if (w.pending.empty()) {
        startBands(w);
        w.pendingShift = 0;
    }
    size_t i = w.pending.size();
    if (i >= w.bandWords * 64) rebuildBandEntries(w, std::max<size_t>(1, 2 * w.bandWords));
    PendingDraw d{withoutText(op), clip.translated(0, -w.pendingShift), copyFrom};
    d.shiftAtAdd = w.pendingShift;
    d.textAt = static_cast<uint32_t>(w.pendingText.size());
    d.textLength = static_cast<uint32_t>(op.text.size());
    w.pendingText.append(op.text);
    uint64_t bands = entryBands(w, d);
    w.pendingBands.push_back(bands);
    w.pending.push_back(std::move(d));
    markBands(w, i, bands, true);
    if (copyFrom != 0) ++w.pendingCopies;
}

std::string_view textOf(const NativeWindow& w, const PendingDraw& d) {
    return std::string_view(w.pendingText).substr(d.textAt, d.textLength);
}

// Takes the dropped operations out of the list, and their texts out of the store
// once they are most of it.
void compactPending(NativeWindow& w) {
    size_t kept = 0, keptText = 0;
    for (size_t i = 0; i < w.pending.size(); ++i) {
        if (w.pending[i].dropped) continue;
        keptText += w.pending[i].textLength;
        if (kept != i) {
            w.pending[kept] = std::move(w.pending[i]);
            w.pendingBands[kept] = w.pendingBands[i];
        }
        ++kept;
    }
    w.pending.resize(kept);
    w.pendingBands.resize(kept);
    w.droppedPending = 0;
    w.pendingCopies = static_cast<size_t>(
        std::count_if(w.pending.begin(), w.pending.end(), [](const PendingDraw& d) { return d.copyFrom != 0; }));
    rebuildBandEntries(w, w.bandWords);
    if (w.pendingText.size() < 2 * keptText + 65536) return;
    std::string texts;
    texts.reserve(keptText);
    for (PendingDraw& d : w.pending) {
        uint32_t at = static_cast<uint32_t>(texts.size());
        texts.append(textOf(w, d));
        d.textAt = at;
    }
    w.pendingText.swap(texts);
}

// Drops or trims the waiting operations that `cover` paints over, except where a
// later row copy still reads their pixels. A dropped operation stays in the list,
// marked and touching no band, until the dropped ones far outnumber the others:
// taking each out at once would move the rest of the list for nearly every new
// operation.
// Only the first `end` entries are looked at.
void dropCovered(NativeWindow& w, const QRect& clientCover, size_t end) {
    if (clientCover.isEmpty() || end == 0) return;
    std::vector<PendingDraw>& list = w.pending;
    uint64_t covered = bandsOf(w, clientCover);
    QRect cover = clientCover.translated(0, -w.pendingShift);  // where the entries' clips are
    size_t lastWord = (end - 1) >> 6;
    QRect read;  // what later copies read; empty while none comes later
    for (size_t word = lastWord + 1; word-- > 0;) {
        uint64_t near = 0;
        for (uint64_t b = covered; b; b &= b - 1)
            near |= w.bandEntries[static_cast<size_t>(__builtin_ctzll(b)) * w.bandWords + word];
        if (word == lastWord && (end & 63) != 0) near &= (uint64_t{1} << (end & 63)) - 1;
        while (near) {
            int bit = 63 - __builtin_clzll(near);
            near &= ~(uint64_t{1} << bit);
            size_t i = word * 64 + static_cast<size_t>(bit);
            PendingDraw& d = list[i];
            if (meets(d.clip, cover) && (read.isEmpty() || !meets(d.clip, read))) {
                if (!holds(cover, d.clip)) d.clip = uncovered(d.clip, cover);
                if (d.clip.isEmpty() || holds(cover, d.clip)) {
                    dropEntry(w, i);
                    continue;
                }
                uint64_t now = entryBands(w, d);
                markBands(w, i, w.pendingBands[i] & ~now, false);
                w.pendingBands[i] &= now;
            }
            if (d.copyFrom != 0) read = join(read, d.clip.translated(0, d.copyFrom));
        }
    }
    if (w.droppedPending > list.size() - w.droppedPending + 16) compactPending(w);
}

// A row is painted as runs side by side, each painting all it reaches. The runs that
// follow one another along a row make a group, and the operations before the group
// are looked at once, against the whole of it, when the group ends; no run of a
// group paints over another. The result is what looking after each run would leave
// (a group paints over at least what its runs do), with one look instead of several.
constexpr size_t kNoGroup = SIZE_MAX;

void endGroup(NativeWindow& w) {
    if (w.groupStart == kNoGroup) return;
    size_t start = w.groupStart;
    w.groupStart = kNoGroup;
    dropCovered(w, w.groupCover, start);
}

bool extendsGroup(const NativeWindow& w, const QRect& cover) {
    const QRect& g = w.groupCover;
    return w.groupStart != kNoGroup && cover.top() == g.top() && cover.bottom() == g.bottom() &&
           cover.left() == g.right() + 1;
}

// A list that keeps growing (operations that paint over nothing whole) is drawn out
// before every new operation has to be checked against thousands.
constexpr size_t kMostPending = 1024;

// Scrolling the whole client area up or down by less than half its height turns the
// ring; the waiting operations move with the pixels, and the uncovered strip, which
// keeps what it showed, becomes a copy of the rows beside it.
bool turnRing(NativeWindow& w, const orv::DrawOp& op) {
    endGroup(w);
    QRect all = clientRect(w);
    int h = all.height();
    int d = std::abs(int{op.dy});
    if (qrect(op.rect) != all || op.dx != 0 || d == 0 || 2 * d > h) return false;
    // A copy whose source would leave the window before its strip does cannot wait.
    if (w.pendingCopies > 0 && std::any_of(w.pending.begin(), w.pending.end(), [&](const PendingDraw& p) {
            QRect c = p.clip.translated(0, w.pendingShift);
            return p.copyFrom != 0 && !p.dropped && !within(all, c.translated(0, op.dy + p.copyFrom)) &&
                   !meet(c.translated(0, op.dy), all).isEmpty();
        }))
        return false;
    // Every entry moves with the pixels by the shift alone; only those in the rows that
    // leave the window are cut to what stays, or dropped. They are found by their
    // bands, which a turn leaves where they are (image rows).
    QRect leaving = op.dy < 0 ? QRect(0, 0, all.width(), d) : QRect(0, h - d, all.width(), d);
    uint64_t leavingBands = bandsOf(w, leaving);
    int after = w.pendingShift + op.dy;
    for (size_t word = 0; word < w.bandWords && word * 64 < w.pending.size(); ++word) {
        uint64_t near = 0;
        for (uint64_t b = leavingBands; b; b &= b - 1)
            near |= w.bandEntries[static_cast<size_t>(__builtin_ctzll(b)) * w.bandWords + word];
        for (; near; near &= near - 1) {
            size_t i = word * 64 + static_cast<size_t>(__builtin_ctzll(near));
            PendingDraw& p = w.pending[i];
            QRect client = p.clip.translated(0, w.pendingShift);
            if (!meets(client, leaving)) continue;
            QRect stays = meet(client.translated(0, op.dy), all);
            if (stays.isEmpty())
                dropEntry(w, i);
            else
                p.clip = stays.translated(0, -after);
        }
    }
    w.pendingShift = after;
    size_t live = w.pending.size() - w.droppedPending;
    if (w.droppedPending > live + 16) compactPending(w);
    w.ringTop = ((w.ringTop - op.dy) % h + h) % h;
    addPending(w, orv::DrawOp{}, op.dy < 0 ? QRect(0, h - d, all.width(), d) : QRect(0, 0, all.width(), d), op.dy);
    return true;
}

bool immediate = false;

}  // namespace

void flushDrawing(NativeWindow& w) {
    endGroup(w);
    if (w.pending.empty()) return;
    std::vector<PendingDraw> list;
    std::string texts;
    list.swap(w.pending);
    texts.swap(w.pendingText);
    w.pendingBands.clear();
    std::fill(w.bandEntries.begin(), w.bandEntries.end(), 0);
    w.droppedPending = 0;
    w.pendingCopies = 0;
    QRect all = clientRect(w);
    if (!w.image.isNull())
        for (const PendingDraw& d : list) {
            if (d.dropped) continue;
            // Back to client coordinates: the clip from where the entries are kept, the
            // operation by the turns since it came.
            PendingDraw at = d;
            at.clip = meet(d.clip.translated(0, w.pendingShift), all);
            if (at.clip.isEmpty()) continue;
            auto moved = static_cast<int16_t>(w.pendingShift - d.shiftAtAdd);
            at.op.y = static_cast<int16_t>(at.op.y + moved);
            at.op.rect.top = static_cast<int16_t>(at.op.rect.top + moved);
            at.op.rect.bottom = static_cast<int16_t>(at.op.rect.bottom + moved);
            rasterise(w, at, std::string_view(texts).substr(d.textAt, d.textLength));
        }
    w.pendingShift = 0;
    list.clear();
    texts.clear();
    // The storage is kept for the next frame's list.
    if (w.pending.empty()) w.pending.swap(list);
    if (w.pendingText.empty()) w.pendingText.swap(texts);
}

void straightenImage(NativeWindow& w) {
    flushDrawing(w);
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

void drawOp(NativeWindow& w, const orv::DrawOp& op) {
    if (w.image.isNull()) return;
    if (immediate) {
        rasterise(w, PendingDraw{withoutText(op), clientRect(w), 0}, op.text);
        return;
    }
    if (op.kind == orv::DrawOp::Scroll) {
        if (turnRing(w, op)) return;
        flushDrawing(w);
        rasterise(w, PendingDraw{withoutText(op), clientRect(w), 0}, op.text);
        return;
    }
    if (needsPainter(op)) {
        flushDrawing(w);
        rasterise(w, PendingDraw{withoutText(op), clientRect(w), 0}, op.text);
        return;
    }
    QRect reach = reachOf(w, op);
    if (reach.isEmpty()) return;
    QRect cover = coverOf(w, op);
    bool paintsAllItReaches = !cover.isEmpty() && cover == reach;
    if (paintsAllItReaches && extendsGroup(w, cover)) {
        w.groupCover = join(w.groupCover, cover);
    } else {
        endGroup(w);
        if (w.pending.size() - w.droppedPending >= kMostPending) flushDrawing(w);
        if (paintsAllItReaches) {
            w.groupStart = w.pending.size();
            w.groupCover = cover;
        } else {
            dropCovered(w, cover, w.pending.size());
        }
    }
    addPending(w, op, reach);
}


QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

const ResolvedFont& resolveFont(const orv::FontSpec& spec) {
    // Drawing asks for one font over and over.
    static orv::FontSpec lastSpec{};
    static const ResolvedFont* last = nullptr;
    if (last && lastSpec.fixedPitch == spec.fixedPitch && lastSpec.height == spec.height && lastSpec.cp437 == spec.cp437)
        return *last;
    static std::map<std::tuple<bool, int, bool>, ResolvedFont> fonts;
    auto key = std::make_tuple(spec.fixedPitch, int{spec.height}, spec.cp437);
    auto it = fonts.find(key);
    if (it == fonts.end()) it = fonts.emplace(key, makeFont(spec)).first;
    lastSpec = spec;
    last = &it->second;
    return it->second;
}

SIZE textExtent(const orv::FontSpec& spec, const char* text, int16_t count) {
    const ResolvedFont& f = resolveFont(spec);
    if (f.fixedPitch) return SIZE{static_cast<int16_t>(f.cellWidth * count), static_cast<int16_t>(f.height)};
    QFontMetrics m(f.font);
    return SIZE{static_cast<int16_t>(m.horizontalAdvance(textOf(f, text, count))), static_cast<int16_t>(f.height)};
}


}  // namespace orvqt

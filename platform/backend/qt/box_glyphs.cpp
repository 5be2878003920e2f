// The line, block and shade characters of code page 437 drawn as geometry that fills
// its cell. A font's own glyphs for them stop short of the cell's edges at most sizes,
// so frames and ANSI pictures would show seams between neighbouring cells.
#include "box_glyphs.h"

#include <algorithm>
#include <cstring>

namespace orvqt {
namespace {

// The arms of a line character: 0 none, 1 single, 2 double.
struct Arms {
    uint8_t up, down, left, right;
};

// 0xB3 to 0xDA, in code page order.
constexpr Arms kLines[] = {
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0}, {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0},
    {0, 2, 2, 0}, {2, 0, 2, 0}, {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
    {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2}, {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2},
    {0, 2, 2, 2}, {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1}, {0, 1, 2, 2}, {0, 2, 1, 1},
    {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2}, {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},
};
static_assert(sizeof kLines / sizeof kLines[0] == 0xDA - 0xB3 + 1);

struct Canvas {
    int width, height;
    uint8_t* out;
    void fill(int x0, int y0, int x1, int y1, uint8_t level) {  // [x0, x1) x [y0, y1)
        x0 = std::clamp(x0, 0, width), x1 = std::clamp(x1, 0, width);
        y0 = std::clamp(y0, 0, height), y1 = std::clamp(y1, 0, height);
        for (int y = y0; y < y1; ++y) std::fill(out + y * width + x0, out + y * width + x1, level);
    }
};

// Where a line's end meets the lines across it, as an offset past the cell's centre
// line. The lines of an arm lie at offsets from the centre: one at 0, a double pair at
// -gap and +gap. For a line of a double pair, `same` is the weight of the crossing arm
// on its side of the centre and `other` the one on the far side: it stops at the
// nearest crossing line on its side, reaches through to the far one where nothing
// crosses on its side, and ends at the centre where nothing crosses at all. A single
// line passes between the lines of a crossing arm that goes on, and reaches the far
// one of an arm that ends there.
int reachPastCentre(int weight, int same, int other, int gap) {
    auto off = [gap](int w) { return w == 2 ? gap : 0; };
    if (weight == 1) return same && other ? -off(std::max(same, other)) : off(std::max(same, other));
    if (same) return -off(same);
    return off(other);
}

struct Stroke {
    int width, half;
    // The span of a line at offset k from the centre line c.
    int from(int c, int k) const { return c + k - half; }
};

// Each arm runs from its edge of the cell to where it meets the lines across it,
// covering their whole stroke.
void drawArms(Canvas& c, const Arms& a) {
    Stroke s{std::max(1, (c.width + 4) / 8), 0};
    s.half = s.width / 2;
    int gap = std::max(s.width + 1, c.width / 5);
    int cx = c.width / 2, cy = c.height / 2;
    auto each = [gap](int weight, auto line) {
        if (weight == 1) line(0);
        if (weight == 2) line(-gap), line(gap);
    };
    each(a.left, [&](int k) {
        int r = reachPastCentre(a.left, k < 0 ? a.up : a.down, k < 0 ? a.down : a.up, gap);
        if (k == 0) r = reachPastCentre(1, a.up, a.down, gap);
        c.fill(0, s.from(cy, k), s.from(cx, r) + s.width, s.from(cy, k) + s.width, 255);
    });
    each(a.right, [&](int k) {
        int r = reachPastCentre(a.right, k < 0 ? a.up : a.down, k < 0 ? a.down : a.up, gap);
        if (k == 0) r = reachPastCentre(1, a.up, a.down, gap);
        c.fill(s.from(cx, -r), s.from(cy, k), c.width, s.from(cy, k) + s.width, 255);
    });
    each(a.up, [&](int k) {
        int r = reachPastCentre(a.up, k < 0 ? a.left : a.right, k < 0 ? a.right : a.left, gap);
        if (k == 0) r = reachPastCentre(1, a.left, a.right, gap);
        c.fill(s.from(cx, k), 0, s.from(cx, k) + s.width, s.from(cy, r) + s.width, 255);
    });
    each(a.down, [&](int k) {
        int r = reachPastCentre(a.down, k < 0 ? a.left : a.right, k < 0 ? a.right : a.left, gap);
        if (k == 0) r = reachPastCentre(1, a.left, a.right, gap);
        c.fill(s.from(cx, k), s.from(cy, -r), s.from(cx, k) + s.width, c.height, 255);
    });
}

}  // namespace

bool drawBoxGlyph(uint8_t b, int width, int height, uint8_t* coverage) {
    Canvas c{width, height, coverage};
    if (b >= 0xB3 && b <= 0xDA) {
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        drawArms(c, kLines[b - 0xB3]);
        return true;
    }
    switch (b) {
    // Shades as an even share of the cell: a dither pattern would beat against the
    // pattern of the next cell wherever the cell's size is odd.
    case 0xB0: c.fill(0, 0, width, height, 64); return true;
    case 0xB1: c.fill(0, 0, width, height, 128); return true;
    case 0xB2: c.fill(0, 0, width, height, 192); return true;
    case 0xDB: c.fill(0, 0, width, height, 255); return true;
    case 0xDC:
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        c.fill(0, height / 2, width, height, 255);
        return true;
    case 0xDD:
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        c.fill(0, 0, width / 2, height, 255);
        return true;
    case 0xDE:
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        c.fill(width / 2, 0, width, height, 255);
        return true;
    case 0xDF:
        std::memset(coverage, 0, static_cast<size_t>(width) * height);
        c.fill(0, 0, width, height / 2, 255);
        return true;
    default: return false;
    }
}

}  // namespace orvqt

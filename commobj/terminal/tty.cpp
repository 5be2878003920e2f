// The character routine: every byte shown on a terminal passes here, so this is also
// where Standard capture, the script look-up and the ZMODEM start detector look.
#include <algorithm>
#include <cstring>

#include "../record/invariant.h"
#include "capture.h"
#include "emulation.h"
#include "orvplat/win.h"
#include "render.h"
#include "screen.h"
#include "script_feed.h"
#include "sequence.h"
#include "zmodem_detect.h"

namespace orvobj {

namespace {

bool isLineDrawingLetter(uint8_t b) { return b == 'j' || b == 'k' || b == 'l' || b == 'm' || b == 'q' || b == 'x'; }

// The control characters the routine acts on (BEL, BS, HT, LF, FF, CR, SO, SI); the
// others are shown as glyphs like any byte.
constexpr uint32_t kActedOn = (1u << 0x07) | (1u << 0x08) | (1u << 0x09) | (1u << 0x0A) | (1u << 0x0C) | (1u << 0x0D) |
                              (1u << 0x0E) | (1u << 0x0F);
constexpr bool actedOn(uint8_t b) { return b < 0x20 && ((kActedOn >> b) & 1u); }
// The bytes that end a run of plain text copied as it came: those acted on, and NUL,
// which the identity table translates to 0 (a byte that disappears).
struct PlainEnds {
    uint8_t of[256];
    constexpr PlainEnds() : of{} {
        for (int b = 0; b < 256; ++b) of[b] = b == 0 || actedOn(static_cast<uint8_t>(b)) ? 1 : 0;
    }
};
constexpr PlainEnds kPlainEnds;

struct Identity {
    uint8_t of[256];
    constexpr Identity() : of{} {
        for (int b = 0; b < 256; ++b) of[b] = static_cast<uint8_t>(b);
    }
};
constexpr Identity kIdentity;

bool identityTable(const uint8_t* table) { return std::memcmp(table, kIdentity.of, sizeof kIdentity.of) == 0; }

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kTopBits = 0x8080808080808080ull;

// Eight bytes at once: none below 0x20 (nor so any that ends a run) and none equal to
// `watched` (-1: none is watched). Exact for the word as a whole.
bool plainWord(const uint8_t* p, int watched) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    uint64_t low = (x - kEveryByte * 0x20) & ~x & kTopBits;
    if (watched < 0) return low == 0;
    uint64_t y = x ^ (kEveryByte * static_cast<uint8_t>(watched));
    return (low | ((y - kEveryByte) & ~y & kTopBits)) == 0;
}

// The length of the plain text at `bytes` (at most `limit`) under the identity table.
int16_t plainLength(const uint8_t* bytes, int16_t limit, int watched) {
    int16_t i = 0;
    for (;;) {
        while (i + 8 <= limit && plainWord(bytes + i, watched)) i = static_cast<int16_t>(i + 8);
        int16_t stop = std::min<int16_t>(limit, static_cast<int16_t>(i + 8));
        while (i < stop && !(kPlainEnds.of[bytes[i]] | (bytes[i] == watched))) ++i;
        if (i < stop || i >= limit) return i;
    }
}

void newLine(CommObject* o) {
    paintRowsNow(o, o->screen.cursorRow, 1);
    o->screen.cursorRowUndrawn = 0;
    if (o->screen.cursorRow + 1 < o->screen.rows) ++o->screen.cursorRow;
    else ScrollScreenUp(o);
}

void formFeed(CommObject* o) {
    PushScrollBack(o, o->screen.rows);
    size_t cells = static_cast<size_t>(o->screen.rows * o->screen.columns);
    std::memset(o->screen.screenChars, 0x20, cells);
    std::memset(o->screen.screenAttrs, static_cast<uint8_t>(o->screen.color), cells);
    o->screen.cursorRow = o->screen.cursorColumn = 0;
    InvalidateRect(o->window, nullptr, FALSE);
    UpdateWindow(o->window);
    o->screen.cursorRowUndrawn = 0;
}

// Returns false when the control went away (an automatic download may run the
// message loop, in which the client can destroy it).
bool display(CommObject* o, uint8_t b) {
    uint8_t t = o->terminal.translationTable[b];
    if (t == 0) return true;
    if (o->transfer.autoZmodem && zmodemDetectorMayTake(t)) {
        if (ZmodemStart start = zmodemDetectorOffer(t); start != zmodemNoStart) {
            HWND control = o->window;
            if (start == zmodemSenderStart) startAutomaticDownload(control);
            else announceZmodemReceiver(control);
            if (findCommObject(control) != o) return false;
        }
    }
    int32_t cell = o->screen.cursorRow * o->screen.columns + o->screen.cursorColumn;
    o->screen.screenChars[cell] = t;
    o->screen.screenAttrs[cell] = static_cast<uint8_t>(o->screen.color);
    o->screen.cursorRowUndrawn = 1;
    if (o->screen.cursorColumn + 1 < o->screen.columns) {
        ++o->screen.cursorColumn;
    } else {
        // A byte in the last column wraps at once.
        newLine(o);
        o->screen.cursorColumn = 0;
    }
    return true;
}

// Stores a run of plain bytes that ends before the last column, so no byte of it can
// wrap; returns how many input bytes it took. The detector is consulted only when a
// byte could advance it.
int16_t storeRun(CommObject* o, const uint8_t* bytes, int16_t count) {
    const LibraryState& lib = library();
    uint8_t* chars = o->screen.screenChars + o->screen.cursorRow * o->screen.columns;
    uint8_t* attrs = o->screen.screenAttrs + o->screen.cursorRow * o->screen.columns;
    // Read once: the stores below are bytes, which the compiler must assume could
    // overwrite any of these.
    const uint8_t attribute = static_cast<uint8_t>(o->screen.color);
    const uint8_t* table = o->terminal.translationTable;
    const bool shifted = o->terminal.shiftOut == 1;
    // Without automatic ZMODEM nothing stops a run; with it, a byte that could
    // advance the detector does.
    const int watched = o->transfer.autoZmodem == 0 ? -1 : (lib.zmodemStep != 0 ? 256 : lib.zmodemExpected);
    const int16_t lastFree = static_cast<int16_t>(o->screen.columns - 1);
    int16_t column = o->screen.cursorColumn;
    int16_t i = 0;
    if (!shifted && watched != 256 && column < lastFree) {
        // Plain text that the table leaves as it is, the usual case, is copied as a
        // block; the loop below takes over at the first byte that is not.
        int16_t limit = std::min<int16_t>(count, static_cast<int16_t>(lastFree - column));
        // The table is looked at on every run long enough to pay for the look: what the
        // routine calls (painting, an automatic download) may hand control to the
        // client, who may change it.
        if (limit >= 16 && identityTable(table)) {
            i = plainLength(bytes, limit, watched);
        } else {
            while (i < limit) {
                uint8_t b = bytes[i];
                // One test for the three reasons to stop: no branch per reason.
                if ((kPlainEnds.of[b] | (table[b] ^ b) | (b == watched)) != 0) break;
                ++i;
            }
        }
        std::memcpy(chars + column, bytes, static_cast<size_t>(i));
        std::memset(attrs + column, attribute, static_cast<size_t>(i));
        column = static_cast<int16_t>(column + i);
    }
    for (; i < count && column < lastFree; ++i) {
        uint8_t b = bytes[i];
        if (actedOn(b) || (shifted && isLineDrawingLetter(b))) break;
        uint8_t t = table[b];
        if (t == 0) continue;
        if (watched == 256 || t == watched) break;
        chars[column] = t;
        attrs[column] = attribute;
        ++column;
    }
    if (column != o->screen.cursorColumn) o->screen.cursorRowUndrawn = 1;
    o->screen.cursorColumn = column;
    return i;
}

// The routine's work on the grid; false when the control went away.
bool writeBytes(CommObject* o, const uint8_t* bytes, int16_t count) {
    if (o->capture.captureMode == captureStandard) captureWrite(o, bytes, static_cast<uint16_t>(count));
    if (o->modem.scriptBusy) scriptMatcherFeed(o, bytes, count);

    for (int16_t i = 0; i < count; ++i) {
        i = static_cast<int16_t>(i + storeRun(o, bytes + i, static_cast<int16_t>(count - i)));
        if (i == count) break;
        uint8_t b = bytes[i];
        switch (b) {
        case 0x07:  // BEL
            MessageBeep(static_cast<UINT>(-1));
            continue;
        case 0x08:  // BS: moves left; blanks the cell unless BS only moves
            if (o->screen.cursorColumn > 0) --o->screen.cursorColumn;
            if (o->terminal.backspace == 0) {
                o->screen.screenChars[o->screen.cursorRow * o->screen.columns + o->screen.cursorColumn] = 0x20;
                o->screen.cursorRowUndrawn = 1;
            }
            continue;
        case 0x09:  // HT: stops every 8 columns and at the last column
            o->screen.cursorColumn = static_cast<int16_t>(std::min(
                o->screen.cursorColumn + 8 - o->screen.cursorColumn % 8, static_cast<int>(o->screen.columns) - 1));
            continue;
        case 0x0A:  // LF: the column stays
            newLine(o);
            continue;
        case 0x0C:  // FF
            formFeed(o);
            continue;
        case 0x0D:  // CR
            o->screen.cursorColumn = 0;
            continue;
        case 0x0E:  // SO: line drawing, in the VT100 emulation only
            if (o->terminal.emulation == emVt100) o->terminal.shiftOut = 1;
            continue;
        case 0x0F:  // SI
            o->terminal.shiftOut = 0;
            continue;
        default: break;
        }
        // While shifted out, every line-drawing letter shows the one glyph the
        // translation table holds for the box corner.
        if (o->terminal.shiftOut == 1 && isLineDrawingLetter(b)) b = o->terminal.translationTable[0xD9];
        if (!display(o, b)) return false;
    }
    return true;
}

}  // namespace

void TtyOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || count <= 0 || !bytes) return;
    if (!writeBytes(o, bytes, count)) return;
    ORV_INVARIANT(o->screen.cursorRow >= 0 && o->screen.cursorRow < o->screen.rows && o->screen.cursorColumn >= 0 &&
                  o->screen.cursorColumn < o->screen.columns);
    paintRowsNow(o, o->screen.cursorRow, 1);
    o->screen.cursorRowUndrawn = 0;
    TrackCursor(o, 0);
}

void ttyText(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || count <= 0 || !bytes) return;
    if (!writeBytes(o, bytes, count)) return;
    TrackCursor(o, 0);
}

}  // namespace orvobj

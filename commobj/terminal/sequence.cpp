// What the ANSI, VT52 and VT100 emulations share: cutting the text out in front of
// an ESC, collecting a bracketed sequence up to its final byte, and blanking cells.
#include <algorithm>
#include <array>
#include <cstring>

#include "../record/invariant.h"
#include "render.h"
#include "sequence.h"

namespace orvobj {

namespace {

constexpr std::array<bool, 256> finalBytes() {
    std::array<bool, 256> table{};
    for (const char* p = "ABCDHJKfmnqsrulh"; *p; ++p) table[static_cast<uint8_t>(*p)] = true;
    table[0] = true;  // a NUL ends any sequence
    return table;
}
constexpr std::array<bool, 256> kFinal = finalBytes();

}  // namespace

bool showTextUpToEscape(HWND control, CommObject* o, const uint8_t*& bytes, int16_t& count) {
    const void* esc = std::memchr(bytes, 0x1B, static_cast<size_t>(count));
    if (!esc) {
        ttyText(control, bytes, count);
        return false;
    }
    auto before = static_cast<int16_t>(static_cast<const uint8_t*>(esc) - bytes);
    if (before > 0) {
        ttyText(control, bytes, before);
        if (findCommObject(control) != o) return false;
    }
    bytes += before + 1;
    count = static_cast<int16_t>(count - before - 1);
    o->terminal.escapeBuffer[0] = 0x1B;
    o->terminal.escapeLength = 1;
    return true;
}

void leaveCursorRow(CommObject* o) {
    if (!o->screen.cursorRowUndrawn) return;
    paintRowsNow(o, o->screen.cursorRow, 1);
    o->screen.cursorRowUndrawn = 0;
}

void finishEmulationCall(HWND control, CommObject* o) {
    if (findCommObject(control) != o) return;
    ORV_INVARIANT(o->terminal.escapeLength >= 0 && o->terminal.escapeLength < kEscapeBufferSize);
    ORV_INVARIANT(o->screen.cursorRow >= 0 && o->screen.cursorRow < o->screen.rows && o->screen.cursorColumn >= 0 &&
                  o->screen.cursorColumn < o->screen.columns);
    paintRowsNow(o, o->screen.cursorRow, 1);
    o->screen.cursorRowUndrawn = 0;
}

int16_t findFinalByte(const uint8_t* bytes, int16_t count) {
    for (int16_t i = 0; i < count; ++i)
        if (kFinal[bytes[i]]) return i;
    return -1;
}

SequenceProgress continueBracketedSequence(HWND control, CommObject* o, const uint8_t* bytes, int16_t count) {
    int16_t at = findFinalByte(bytes, count);
    if (at < 0) {
        // Without its final byte the sequence waits for the next block, as long as it
        // fits; otherwise the block is dropped and the sequence stays open.
        if (o->terminal.escapeLength + count < kEscapeBufferSize) {
            std::memcpy(o->terminal.escapeBuffer + o->terminal.escapeLength, bytes, static_cast<size_t>(count));
            o->terminal.escapeLength = static_cast<int16_t>(o->terminal.escapeLength + count);
        }
        return SequenceProgress{count, false};
    }
    auto n = static_cast<int16_t>(at + 1);
    if (o->terminal.escapeLength + n < kEscapeBufferSize) {
        std::memcpy(o->terminal.escapeBuffer + o->terminal.escapeLength, bytes, static_cast<size_t>(n));
        o->terminal.escapeLength = static_cast<int16_t>(o->terminal.escapeLength + n);
        o->terminal.escapeBuffer[o->terminal.escapeLength] = 0;
        AnsiExecute(control);
        // A reply can fail, and the client may destroy the control from that event.
        if (findCommObject(control) != o) return SequenceProgress{n, false};
    }
    // An over-long sequence is dropped without effect.
    o->terminal.escapeLength = 0;
    return SequenceProgress{n, true};
}

void blankCells(CommObject* o, int32_t first, int32_t count) {
    int32_t total = int32_t{o->screen.rows} * o->screen.columns;
    first = std::clamp<int32_t>(first, 0, total);
    count = std::clamp<int32_t>(count, 0, total - first);
    std::memset(o->screen.screenChars + first, 0x20, static_cast<size_t>(count));
    std::memset(o->screen.screenAttrs + first, static_cast<uint8_t>(o->screen.color), static_cast<size_t>(count));
}

void answerLine(CommObject* o, const char* text, int16_t count) {
    if (auto answer = library().answerLine) answer(o, text, count);
}

}  // namespace orvobj

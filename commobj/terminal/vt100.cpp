// The VT100 emulation: the ANSI sequences, plus the three-byte designators and line
// attributes, which are consumed without effect. Line drawing after SO is done by the
// character routine.
#include <algorithm>
#include <cstring>

#include "emulation.h"
#include "orvplat/win.h"
#include "sequence.h"

namespace orvobj {

namespace {

constexpr int16_t kDesignatorLength = 3;  // ESC ( B, ESC ) 0, ESC # 8

bool isDesignator(uint8_t kind) { return kind == '(' || kind == ')' || kind == '#'; }

}  // namespace

void Vt100Output(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || !bytes) return;
    while (count > 0) {
        if (o->terminal.escapeLength == 0 && !showTextUpToEscape(control, o, bytes, count)) break;
        while (count > 0 && o->terminal.escapeLength > 0) {
            uint8_t kind = o->terminal.escapeLength >= 2 ? o->terminal.escapeBuffer[1] : bytes[0];
            if (kind == '[') {
                SequenceProgress step = continueBracketedSequence(control, o, bytes, count);
                if (!step.goOn) {
                    count = 0;
                    break;
                }
                bytes += step.consumed;
                count = static_cast<int16_t>(count - step.consumed);
            } else if (isDesignator(kind)) {
                if (o->terminal.escapeLength + count < kDesignatorLength) {
                    std::memcpy(o->terminal.escapeBuffer + o->terminal.escapeLength, bytes, static_cast<size_t>(count));
                    o->terminal.escapeLength = static_cast<int16_t>(o->terminal.escapeLength + count);
                    count = 0;
                } else {
                    auto missing = static_cast<int16_t>(std::max(kDesignatorLength - o->terminal.escapeLength, 0));
                    bytes += missing;
                    count = static_cast<int16_t>(count - missing);
                    o->terminal.escapeLength = 0;
                }
            } else {
                // Any other ESC pair ends here, and the rest of the block goes with it.
                o->terminal.escapeLength = 0;
                count = 0;
            }
        }
    }
    finishEmulationCall(control, o);
}

}  // namespace orvobj

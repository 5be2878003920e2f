// Reading the grid as text: the screen and the scroll-back as lines ended by CR LF.
#include <algorithm>
#include <cstring>

#include "orvplat/win.h"
#include "screen.h"

namespace orvobj {

namespace {

// Appends rows first..last as lines ended by CR LF. With a buffer, a row that would
// not leave room for the terminator ends the text. Without one, a length beyond 16
// bits is reported as 65535, the most any reader can return, rather than wrapping.
uint16_t rowsText(CommObject* o, int16_t first, int16_t last, char* buffer, uint16_t size) {
    uint32_t length = 0;
    for (int16_t r = first; r <= last; ++r) {
        const uint8_t* chars = rowChars(o, r);
        uint16_t n = static_cast<uint16_t>(trimmedLength(chars, o->screen.columns));
        if (buffer) {
            if (static_cast<uint32_t>(n) + 2 + length >= size) break;
            std::memcpy(buffer + length, chars, n);
            buffer[length + n] = '\r';
            buffer[length + n + 1] = '\n';
        }
        length += n + 2u;
    }
    if (buffer && size > 0) buffer[std::min<uint32_t>(length, size - 1u)] = 0;
    return static_cast<uint16_t>(std::min<uint32_t>(length, 65535));
}

}  // namespace

// A 32-bit caller size as the readers take it: 65536 or more counts as 65535, a
// negative size as its low 16 bits.
uint16_t narrowSize(int32_t size) {
    if (size >= 65536) return 65535;
    return static_cast<uint16_t>(size & 0xFFFF);
}

uint16_t ScreenText(CommObject* o, char* buffer, uint16_t size) {
    return rowsText(o, 0, static_cast<int16_t>(o->screen.rows - 1), buffer, size);
}

uint16_t ScrollBackText(CommObject* o, char* buffer, uint16_t size) {
    int16_t first = static_cast<int16_t>(-o->screen.scrollRows);
    while (first < 0 && trimmedLength(rowChars(o, first), o->screen.columns) == 0) ++first;
    if (first == 0) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return rowsText(o, first, -1, buffer, size);
}

}  // namespace orvobj

// The character grid: the screen as two flat row-major arrays, and the scroll-back
// as two arrays used as a ring of lines, so a line feed at the bottom costs one line
// copy whatever the scroll-back size.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../core/invariant.h"
#include "orvplat/comm.h"
#include "orvplat/win.h"
#include "terminal.h"

namespace {

uint8_t* allocate(int32_t bytes) { return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(bytes, 1)))); }

uint8_t* scrollLine(CommObject* o, uint8_t* base, int16_t line) {
    ORV_INVARIANT(o->scrollRows > 0 && line >= 0 && line < o->scrollRows);
    int32_t slot = (o->scrollHead + line) % o->scrollRows;
    return base + slot * o->columns;
}

void clearSelectionFields(CommObject* o) {
    o->selStartRow = o->selStartColumn = o->selEndRow = o->selEndColumn = 0;
    o->anchorRow = o->anchorColumn = 0;
}

}  // namespace

uint8_t* rowChars(CommObject* o, int16_t r) {
    ORV_INVARIANT(r >= -o->scrollRows && r < o->rows);
    if (r >= 0) return o->screenChars + r * o->columns;
    return scrollLine(o, o->scrollChars, static_cast<int16_t>(o->scrollRows + r));
}

uint8_t* rowAttrs(CommObject* o, int16_t r) {
    ORV_INVARIANT(r >= -o->scrollRows && r < o->rows);
    if (r >= 0) return o->screenAttrs + r * o->columns;
    return scrollLine(o, o->scrollAttrs, static_cast<int16_t>(o->scrollRows + r));
}

int16_t trimmedLength(const uint8_t* chars, int16_t columns) {
    int16_t n = columns;
    while (n > 0 && chars[n - 1] == 0x20) --n;
    return n;
}

int16_t ResizeScreen(CommObject* o, int16_t newColumns, int16_t newRows) {
    if (newRows <= 0 || newColumns <= 0 || int32_t{newColumns} * newRows >= 65535) return 0;
    clearSelectionFields(o);
    bool unchanged = o->screenChars && newColumns == o->columns && newRows == o->rows;
    if (!unchanged) {
        int32_t cells = int32_t{newColumns} * newRows;
        if (cells >= 32768) return 0;
        uint8_t* chars = allocate(cells);
        if (!chars) return -1;
        uint8_t* attrs = allocate(cells);
        if (!attrs) {
            std::free(chars);
            return 0;
        }
        int32_t backCells = int32_t{o->scrollRows} * newColumns;
        uint8_t* backChars = backCells < 32768 ? allocate(backCells + 1) : nullptr;
        uint8_t* backAttrs = backCells < 32768 ? allocate(backCells + 1) : nullptr;
        if (!backChars || !backAttrs) {
            std::free(chars);
            std::free(attrs);
            std::free(backChars);
            std::free(backAttrs);
            return 0;
        }
        std::memset(chars, 0x20, static_cast<size_t>(cells));
        std::memset(attrs, static_cast<uint8_t>(o->color), static_cast<size_t>(cells));
        std::memset(backChars, 0x20, static_cast<size_t>(backCells + 1));
        std::memset(backAttrs, 0, static_cast<size_t>(backCells + 1));
        if (o->screenChars) {
            int16_t keepColumns = std::min(o->columns, newColumns);
            for (int16_t r = 0; r < std::min(o->rows, newRows); ++r) {
                std::memcpy(chars + r * newColumns, rowChars(o, r), static_cast<size_t>(keepColumns));
                std::memcpy(attrs + r * newColumns, rowAttrs(o, r), static_cast<size_t>(keepColumns));
            }
            for (int16_t line = 0; line < o->scrollRows; ++line) {
                int16_t r = static_cast<int16_t>(line - o->scrollRows);
                std::memcpy(backChars + line * newColumns, rowChars(o, r), static_cast<size_t>(keepColumns));
                std::memcpy(backAttrs + line * newColumns, rowAttrs(o, r), static_cast<size_t>(keepColumns));
            }
        }
        releaseScreen(o);
        o->screenChars = chars;
        o->screenAttrs = attrs;
        o->scrollChars = backChars;
        o->scrollAttrs = backAttrs;
        o->scrollHead = 0;
    }
    o->columns = newColumns;
    o->rows = newRows;
    o->cursorRow = std::min<int16_t>(o->cursorRow, static_cast<int16_t>(o->rows - 1));
    o->cursorColumn = std::min<int16_t>(o->cursorColumn, static_cast<int16_t>(o->columns - 1));
    // The far side of the line follows the screen's size.
    if (!unchanged && o->portOpen) SetCommTerminalSize(o->commId, o->rows, o->columns);
    UpdateScrollBars(o);
    return 1;
}

int32_t SetScrollBackRows(CommObject* o, int16_t n) {
    if (n == o->scrollRows) return 0;
    int32_t cells = int32_t{n} * o->columns;
    if (n < 0 || cells > 65535) return -1;
    uint8_t* chars = allocate(cells);
    uint8_t* attrs = allocate(cells);
    if (!chars || !attrs) {
        std::free(chars);
        std::free(attrs);
        return -1;
    }
    std::memset(chars, 0x20, static_cast<size_t>(std::max(cells, 1)));
    std::memset(attrs, 0, static_cast<size_t>(std::max(cells, 1)));
    std::free(o->scrollChars);
    std::free(o->scrollAttrs);
    o->scrollChars = chars;
    o->scrollAttrs = attrs;
    o->scrollRows = n;
    o->scrollHead = 0;
    clampSelection(o);
    UpdateScrollBars(o);
    return 0;
}

void PushScrollBack(CommObject* o, int16_t n) {
    CaptureVisibleRows(o, n);
    int16_t k = std::min(n, o->scrollRows);
    if (k <= 0) return;
    for (int16_t i = 0; i < k; ++i) {
        int32_t slot = (o->scrollHead + i) % o->scrollRows;
        std::memcpy(o->scrollChars + slot * o->columns, rowChars(o, i), static_cast<size_t>(o->columns));
        std::memcpy(o->scrollAttrs + slot * o->columns, rowAttrs(o, i), static_cast<size_t>(o->columns));
    }
    // The slots just written become the newest lines; the oldest k are gone.
    o->scrollHead = static_cast<int16_t>((o->scrollHead + k) % o->scrollRows);
    ShiftSelection(o, k);
}

void ScrollScreenUp(CommObject* o) {
    PushScrollBack(o, 1);
    size_t moved = static_cast<size_t>((o->rows - 1) * o->columns);
    std::memmove(o->screenChars, o->screenChars + o->columns, moved);
    std::memmove(o->screenAttrs, o->screenAttrs + o->columns, moved);
    std::memset(o->screenChars + moved, 0x20, static_cast<size_t>(o->columns));
    std::memset(o->screenAttrs + moved, static_cast<uint8_t>(o->color), static_cast<size_t>(o->columns));
    // The view position stays: what it shows moves up with the text.
    ScrollWindow(o->window, 0, static_cast<int16_t>(-o->charHeight), nullptr, nullptr);
    UpdateWindow(o->window);
}

void releaseScreen(CommObject* o) {
    std::free(o->screenChars);
    std::free(o->screenAttrs);
    std::free(o->scrollChars);
    std::free(o->scrollAttrs);
    o->screenChars = o->screenAttrs = o->scrollChars = o->scrollAttrs = nullptr;
}

// The character grid: the screen as two flat row-major arrays, and the scroll-back
// as two arrays used as a ring of lines, so a line feed at the bottom costs one line
// copy whatever the scroll-back size.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../record/invariant.h"
#include "capture.h"
#include "orvplat/comm.h"
#include "orvplat/win.h"
#include "render.h"
#include "screen.h"
#include "selection.h"

namespace orvobj {

namespace {

uint8_t* allocate(int32_t bytes) { return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max(bytes, 1)))); }

uint8_t* scrollLine(CommObject* o, uint8_t* base, int16_t line) {
    ORV_INVARIANT(o->screen.scrollRows > 0 && line >= 0 && line < o->screen.scrollRows);
    int32_t slot = (o->screen.scrollHead + line) % o->screen.scrollRows;
    return base + slot * o->screen.columns;
}

void clearSelectionFields(CommObject* o) {
    o->selection.selStartRow = o->selection.selStartColumn = o->selection.selEndRow = o->selection.selEndColumn = 0;
    o->selection.anchorRow = o->selection.anchorColumn = 0;
}

}  // namespace

uint8_t* rowChars(CommObject* o, int16_t r) {
    ORV_INVARIANT(r >= -o->screen.scrollRows && r < o->screen.rows);
    if (r >= 0) return o->screen.screenChars + r * o->screen.columns;
    return scrollLine(o, o->screen.scrollChars, static_cast<int16_t>(o->screen.scrollRows + r));
}

uint8_t* rowAttrs(CommObject* o, int16_t r) {
    ORV_INVARIANT(r >= -o->screen.scrollRows && r < o->screen.rows);
    if (r >= 0) return o->screen.screenAttrs + r * o->screen.columns;
    return scrollLine(o, o->screen.scrollAttrs, static_cast<int16_t>(o->screen.scrollRows + r));
}

int16_t trimmedLength(const uint8_t* chars, int16_t columns) {
    int16_t n = columns;
    while (n > 0 && chars[n - 1] == 0x20) --n;
    return n;
}

int16_t ResizeScreen(CommObject* o, int16_t newColumns, int16_t newRows) {
    if (newRows <= 0 || newColumns <= 0 || int32_t{newColumns} * newRows >= 65535) return 0;
    clearSelectionFields(o);
    bool unchanged = o->screen.screenChars && newColumns == o->screen.columns && newRows == o->screen.rows;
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
        int32_t backCells = int32_t{o->screen.scrollRows} * newColumns;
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
        std::memset(attrs, static_cast<uint8_t>(o->screen.color), static_cast<size_t>(cells));
        std::memset(backChars, 0x20, static_cast<size_t>(backCells + 1));
        std::memset(backAttrs, 0, static_cast<size_t>(backCells + 1));
        if (o->screen.screenChars) {
            int16_t keepColumns = std::min(o->screen.columns, newColumns);
            for (int16_t r = 0; r < std::min(o->screen.rows, newRows); ++r) {
                std::memcpy(chars + r * newColumns, rowChars(o, r), static_cast<size_t>(keepColumns));
                std::memcpy(attrs + r * newColumns, rowAttrs(o, r), static_cast<size_t>(keepColumns));
            }
            for (int16_t line = 0; line < o->screen.scrollRows; ++line) {
                int16_t r = static_cast<int16_t>(line - o->screen.scrollRows);
                std::memcpy(backChars + line * newColumns, rowChars(o, r), static_cast<size_t>(keepColumns));
                std::memcpy(backAttrs + line * newColumns, rowAttrs(o, r), static_cast<size_t>(keepColumns));
            }
        }
        releaseScreen(o);
        o->screen.screenChars = chars;
        o->screen.screenAttrs = attrs;
        o->screen.scrollChars = backChars;
        o->screen.scrollAttrs = backAttrs;
        o->screen.scrollHead = 0;
    }
    o->screen.columns = newColumns;
    o->screen.rows = newRows;
    o->screen.cursorRow = std::min<int16_t>(o->screen.cursorRow, static_cast<int16_t>(o->screen.rows - 1));
    o->screen.cursorColumn = std::min<int16_t>(o->screen.cursorColumn, static_cast<int16_t>(o->screen.columns - 1));
    // The far side of the line follows the screen's size.
    if (!unchanged && o->port.portOpen) SetCommTerminalSize(o->port.commId, o->screen.rows, o->screen.columns);
    UpdateScrollBars(o);
    return 1;
}

int32_t SetScrollBackRows(CommObject* o, int16_t n) {
    if (n == o->screen.scrollRows) return 0;
    int32_t cells = int32_t{n} * o->screen.columns;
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
    std::free(o->screen.scrollChars);
    std::free(o->screen.scrollAttrs);
    o->screen.scrollChars = chars;
    o->screen.scrollAttrs = attrs;
    o->screen.scrollRows = n;
    o->screen.scrollHead = 0;
    clampSelection(o);
    UpdateScrollBars(o);
    return 0;
}

void PushScrollBack(CommObject* o, int16_t n) {
    CaptureVisibleRows(o, n);
    int16_t k = std::min(n, o->screen.scrollRows);
    if (k <= 0) return;
    for (int16_t i = 0; i < k; ++i) {
        int32_t slot = (o->screen.scrollHead + i) % o->screen.scrollRows;
        std::memcpy(o->screen.scrollChars + slot * o->screen.columns, rowChars(o, i),
                    static_cast<size_t>(o->screen.columns));
        std::memcpy(o->screen.scrollAttrs + slot * o->screen.columns, rowAttrs(o, i),
                    static_cast<size_t>(o->screen.columns));
    }
    // The slots just written become the newest lines; the oldest k are gone.
    o->screen.scrollHead = static_cast<int16_t>((o->screen.scrollHead + k) % o->screen.scrollRows);
    ShiftSelection(o, k);
}

void ScrollScreenUp(CommObject* o) {
    PushScrollBack(o, 1);
    size_t moved = static_cast<size_t>((o->screen.rows - 1) * o->screen.columns);
    std::memmove(o->screen.screenChars, o->screen.screenChars + o->screen.columns, moved);
    std::memmove(o->screen.screenAttrs, o->screen.screenAttrs + o->screen.columns, moved);
    std::memset(o->screen.screenChars + moved, 0x20, static_cast<size_t>(o->screen.columns));
    std::memset(o->screen.screenAttrs + moved, static_cast<uint8_t>(o->screen.color),
                static_cast<size_t>(o->screen.columns));
    // The view position stays: what it shows moves up with the text.
    ScrollWindow(o->window, 0, static_cast<int16_t>(-o->view.charHeight), nullptr, nullptr);
    UpdateWindow(o->window);
}

void releaseScreen(CommObject* o) {
    std::free(o->screen.screenChars);
    std::free(o->screen.screenAttrs);
    std::free(o->screen.scrollChars);
    std::free(o->screen.scrollAttrs);
    o->screen.screenChars = o->screen.screenAttrs = o->screen.scrollChars = o->screen.scrollAttrs = nullptr;
}

}  // namespace orvobj

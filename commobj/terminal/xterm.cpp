// Emulation 5 on the control's grid. libvterm's state layer keeps the terminal's modes,
// margins, cursor and pen; everything it asks to be drawn lands in the grid here. The
// grid is the only copy of the screen, so every other part of the control reads it as
// in the other emulations. Rows that changed are drawn once per call; a scroll of the
// whole screen moves pixels, as a line feed at the bottom does in the character routine.
#include "capture.h"
#include "render.h"
#include "screen.h"
#include "script_feed.h"
#include "sequence.h"
#include "xterm.h"
#include "zmodem_detect.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../record/invariant.h"
#include "orvplat/win.h"

namespace orvobj {

struct XtermState {
    VTerm* vt = nullptr;
    VTermState* state = nullptr;
    CommObject* o = nullptr;
    // The pen
    VTermColor fg{}, bg{};
    bool bold = false, underline = false, reverse = false;
    uint8_t glyphAttr = 7, eraseAttr = 7;
    // The main screen while the alternate one is shown
    bool altScreen = false;
    std::vector<uint8_t> mainChars, mainAttrs;
    int16_t mainRows = 0, mainColumns = 0;
    // Rows changed since they were drawn: dirtyTop..dirtyBottom, none when top > bottom.
    int16_t dirtyTop = 0, dirtyBottom = -1;
    // Answers to the far end, sent once libvterm has returned; while `keying`, the
    // bytes of a key or a paste bracket instead, for the caller.
    std::string answers;
    bool keying = false;
    std::string keyed;
    // Text as the character routine sees it, for Standard capture and the script look-up
    bool collectText = false;
    std::string text;
    // Where the stream is as far as strings go: libvterm reads OSC and DCS strings, but
    // shows the text of APC, PM and SOS ones, which are dropped here; controls inside
    // strings are no text. A lone ESC at the end of a call is held for the next.
    uint8_t scan = 0;  // a ScanState
    bool dropping = false;
    // A control sequence (CSI) is held whole before libvterm sees it: libvterm 0.1.4
    // writes past its array of 16 parameters when given more, so one with more, or an
    // overlong one, is dropped.
    std::string csi;
    int csiSeparators = 0;
    std::string escape;  // the intermediates of an escape sequence being read
    // A character with a width has been put: before one, libvterm 0.1.4 repeats (REP)
    // nothing for ever.
    bool glyphSeen = false;
    // The program set a scroll region (DECSTBM) that may still hold: libvterm 0.1.4
    // keeps a region below a screen that got shorter and then moves memory by a
    // negative length, so a shorter screen first drops the region.
    bool regionSet = false;
    std::string pass;  // the bytes for libvterm of the call
    // The start of a UTF-8 character whose last bytes have not come yet: libvterm 0.1.4
    // takes a character cut between two writes for two bad ones, so it gets whole ones.
    char held[4] = {};
    uint8_t heldCount = 0;
};

namespace {

void writePass(XtermState* x);

// libvterm 0.1.4 on a screen of one column can put its cursor at column -1 for good (a
// status report there; found by the fuzz target): its state is never narrower than
// two columns, and the grid's one column shows the first.
constexpr int kNarrowestState = 2;
int stateColumns(int columns) { return std::max(columns, kNarrowestState); }

// How many bytes at the end of bytes begin a UTF-8 character that is not complete.
size_t incompleteTail(const uint8_t* bytes, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        uint8_t b = bytes[n - back];
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return back < length ? back : 0;
    }
    return 0;
}

// A C1 control written in UTF-8 (U+0080 to U+009F, C2 80 to C2 9F). libvterm 0.1.4
// gives these a width of -1 and moves its cursor left of the screen.
bool hasUtf8C1(const char* bytes, size_t n) {
    for (const char* p = bytes;
         (p = static_cast<const char*>(std::memchr(p, 0xC2, n - static_cast<size_t>(p - bytes))));) {
        if (++p == bytes + n) return false;
        if ((static_cast<uint8_t>(*p) & 0xE0) == 0x80) return true;
    }
    return false;
}

// libvterm 0.1.4 can still be led to put its cursor left of the screen (characters of
// no width after odd designations; found by the fuzz target): it is put back at once,
// before anything uses it.
void keepCursorOnScreen(XtermState* x) {
    VTermPos pos;
    vterm_state_get_cursorpos(x->state, &pos);
    int rows = 0, columns = 0;
    vterm_get_size(x->vt, &rows, &columns);
    if (pos.row >= 0 && pos.row < rows && pos.col >= 0 && pos.col < columns) return;
    char move[32];
    int n = std::snprintf(move, sizeof move, "\033[%d;%dH", std::clamp(pos.row, 0, rows - 1) + 1,
                          std::clamp(pos.col, 0, columns - 1) + 1);
    vterm_input_write(x->vt, move, static_cast<size_t>(n));
}

// Every write to libvterm goes here: whole characters only, C1 controls in UTF-8 as
// the replacement character.
void writeVterm(XtermState* x, const char* bytes, size_t n) {
    if (x->heldCount > 0) {
        std::string joined(x->held, x->heldCount);
        joined.append(bytes, n);
        x->heldCount = 0;
        writeVterm(x, joined.data(), joined.size());
        return;
    }
    if (hasUtf8C1(bytes, n)) {
        std::string clean;
        for (size_t i = 0; i < n; ++i) {
            if (static_cast<uint8_t>(bytes[i]) == 0xC2 && i + 1 < n &&
                (static_cast<uint8_t>(bytes[i + 1]) & 0xE0) == 0x80) {
                clean.append("\xEF\xBF\xBD");
                ++i;
            } else {
                clean.push_back(bytes[i]);
            }
        }
        writeVterm(x, clean.data(), clean.size());
        return;
    }
    size_t tail = incompleteTail(reinterpret_cast<const uint8_t*>(bytes), n);
    if (n > tail) {
        vterm_input_write(x->vt, bytes, n - tail);
        keepCursorOnScreen(x);
    }
    std::memcpy(x->held, bytes + n - tail, tail);
    x->heldCount = static_cast<uint8_t>(tail);
}

void markRows(XtermState* x, int top, int bottom) {
    if (top > bottom) return;
    if (x->dirtyTop > x->dirtyBottom) {
        x->dirtyTop = static_cast<int16_t>(top);
        x->dirtyBottom = static_cast<int16_t>(bottom);
        return;
    }
    x->dirtyTop = static_cast<int16_t>(std::min<int>(x->dirtyTop, top));
    x->dirtyBottom = static_cast<int16_t>(std::max<int>(x->dirtyBottom, bottom));
}

void drawDirtyRows(XtermState* x) {
    CommObject* o = x->o;
    if (x->dirtyTop > x->dirtyBottom) return;
    int16_t top = std::max<int16_t>(x->dirtyTop, 0);
    int16_t bottom = std::min<int16_t>(x->dirtyBottom, static_cast<int16_t>(o->screen.rows - 1));
    x->dirtyTop = 0;
    x->dirtyBottom = -1;
    if (top <= bottom) paintRowsNow(o, top, static_cast<int16_t>(bottom - top + 1));
}

// The rectangle libvterm names, kept inside the grid.
struct Span {
    int top, bottom, left, right;  // rows top..bottom-1, columns left..right-1
};
Span spanOf(const CommObject* o, VTermRect r) {
    return {std::clamp(r.start_row, 0, int{o->screen.rows}), std::clamp(r.end_row, 0, int{o->screen.rows}),
            std::clamp(r.start_col, 0, int{o->screen.columns}), std::clamp(r.end_col, 0, int{o->screen.columns})};
}

void blankSpan(XtermState* x, const Span& s) {
    CommObject* o = x->o;
    if (s.left >= s.right) return;
    for (int r = s.top; r < s.bottom; ++r) {
        std::memset(o->screen.screenChars + r * o->screen.columns + s.left, 0x20,
                    static_cast<size_t>(s.right - s.left));
        std::memset(o->screen.screenAttrs + r * o->screen.columns + s.left, x->eraseAttr,
                    static_cast<size_t>(s.right - s.left));
    }
    markRows(x, s.top, s.bottom - 1);
}

uint8_t colorIndex(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return foreground ? 7 : 0;
    if (VTERM_COLOR_IS_INDEXED(&c)) return indexedColorIndex(c.indexed.idx);
    return nearestColorIndex(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// Bold and underline show as the bright foreground, reverse swaps the colours, as in
// the ANSI emulation; an erase takes the colours without reverse.
void updateAttributes(XtermState* x) {
    uint8_t fg = colorIndex(x->fg, true), bg = colorIndex(x->bg, false);
    x->eraseAttr = static_cast<uint8_t>((bg << 4) | fg);
    if (x->bold || x->underline) fg = static_cast<uint8_t>(fg | 8);
    x->glyphAttr = x->reverse ? static_cast<uint8_t>((fg << 4) | bg) : static_cast<uint8_t>((bg << 4) | fg);
}

// --- libvterm's state callbacks ---

int onPutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
    auto* x = static_cast<XtermState*>(user);
    CommObject* o = x->o;
    if (pos.row < 0 || pos.row >= o->screen.rows || pos.col < 0 || pos.col >= o->screen.columns) return 1;
    uint8_t t = cp437ForCodePoint(info->chars[0]);
    uint8_t shown = o->terminal.translationTable[t];
    int32_t cell = pos.row * o->screen.columns + pos.col;
    o->screen.screenChars[cell] = shown ? shown : 0x20;
    o->screen.screenAttrs[cell] = x->glyphAttr;
    // A double-width character covers the cell after it, which shows blank.
    if (info->width == 2 && pos.col + 1 < o->screen.columns) {
        o->screen.screenChars[cell + 1] = 0x20;
        o->screen.screenAttrs[cell + 1] = x->glyphAttr;
    }
    if (x->collectText) x->text.push_back(static_cast<char>(t));
    if (info->width > 0) x->glyphSeen = true;
    markRows(x, pos.row, pos.row);
    return 1;
}

int onMoveCursor(VTermPos pos, VTermPos, int, void* user) {
    auto* x = static_cast<XtermState*>(user);
    CommObject* o = x->o;
    o->screen.cursorRow = static_cast<int16_t>(std::clamp(pos.row, 0, o->screen.rows - 1));
    o->screen.cursorColumn = static_cast<int16_t>(std::clamp(pos.col, 0, o->screen.columns - 1));
    return 1;
}

void moveRowsVertically(XtermState* x, const Span& s, int downward) {
    CommObject* o = x->o;
    int height = s.bottom - s.top, n = std::min(std::abs(downward), height);
    int width = s.right - s.left;
    bool fullWidth = s.left == 0 && s.right == o->screen.columns;
    // The whole screen moving up moves its pixels too: what was not drawn yet is
    // drawn first, where it stands.
    bool pixels = downward > 0 && n < height && fullWidth && s.top == 0 && s.bottom == o->screen.rows;
    if (pixels) drawDirtyRows(x);
    // Lines leaving the top of the main screen go into the scroll-back.
    if (downward > 0 && n < height && s.top == 0 && fullWidth && !x->altScreen)
        PushScrollBack(o, static_cast<int16_t>(n));
    if (n < height) {
        if (fullWidth) {
            size_t bytes = static_cast<size_t>((height - n) * o->screen.columns);
            int to = downward > 0 ? s.top : s.top + n, from = downward > 0 ? s.top + n : s.top;
            std::memmove(o->screen.screenChars + to * o->screen.columns,
                         o->screen.screenChars + from * o->screen.columns, bytes);
            std::memmove(o->screen.screenAttrs + to * o->screen.columns,
                         o->screen.screenAttrs + from * o->screen.columns, bytes);
        } else if (downward > 0) {
            for (int r = s.top; r < s.bottom - n; ++r) {
                std::memmove(o->screen.screenChars + r * o->screen.columns + s.left,
                             o->screen.screenChars + (r + n) * o->screen.columns + s.left, width);
                std::memmove(o->screen.screenAttrs + r * o->screen.columns + s.left,
                             o->screen.screenAttrs + (r + n) * o->screen.columns + s.left, width);
            }
        } else {
            for (int r = s.bottom - 1; r >= s.top + n; --r) {
                std::memmove(o->screen.screenChars + r * o->screen.columns + s.left,
                             o->screen.screenChars + (r - n) * o->screen.columns + s.left, width);
                std::memmove(o->screen.screenAttrs + r * o->screen.columns + s.left,
                             o->screen.screenAttrs + (r - n) * o->screen.columns + s.left, width);
            }
        }
    }
    Span vacated = s;
    if (downward > 0) vacated.top = s.bottom - n;
    else vacated.bottom = s.top + n;
    blankSpan(x, vacated);
    if (pixels) {
        ScrollWindow(o->window, 0, static_cast<int16_t>(-n * o->view.charHeight), nullptr, nullptr);
        UpdateWindow(o->window);
        return;
    }
    markRows(x, s.top, s.bottom - 1);
}

void moveColumns(XtermState* x, const Span& s, int rightward) {
    CommObject* o = x->o;
    int width = s.right - s.left, n = std::min(std::abs(rightward), width);
    for (int r = s.top; r < s.bottom && n < width; ++r) {
        uint8_t* chars = o->screen.screenChars + r * o->screen.columns;
        uint8_t* attrs = o->screen.screenAttrs + r * o->screen.columns;
        int to = rightward > 0 ? s.left : s.left + n, from = rightward > 0 ? s.left + n : s.left;
        std::memmove(chars + to, chars + from, static_cast<size_t>(width - n));
        std::memmove(attrs + to, attrs + from, static_cast<size_t>(width - n));
    }
    Span vacated = s;
    if (rightward > 0) vacated.left = s.right - n;
    else vacated.right = s.left + n;
    blankSpan(x, vacated);
    markRows(x, s.top, s.bottom - 1);
}

int onScrollRect(VTermRect rect, int downward, int rightward, void* user) {
    auto* x = static_cast<XtermState*>(user);
    Span s = spanOf(x->o, rect);
    if (s.top >= s.bottom || s.left >= s.right) return 1;
    if (downward != 0) moveRowsVertically(x, s, downward);
    if (rightward != 0) moveColumns(x, s, rightward);
    return 1;
}

int onMoveRect(VTermRect dest, VTermRect src, void* user) {
    auto* x = static_cast<XtermState*>(user);
    CommObject* o = x->o;
    Span d = spanOf(o, dest), from = spanOf(o, src);
    int rows = std::min(d.bottom - d.top, from.bottom - from.top),
        width = std::min(d.right - d.left, from.right - from.left);
    if (rows <= 0 || width <= 0) return 1;
    // Rows in the order that never reads a row already overwritten.
    bool up = d.top <= from.top;
    for (int i = 0; i < rows; ++i) {
        int k = up ? i : rows - 1 - i;
        std::memmove(o->screen.screenChars + (d.top + k) * o->screen.columns + d.left,
                     o->screen.screenChars + (from.top + k) * o->screen.columns + from.left, width);
        std::memmove(o->screen.screenAttrs + (d.top + k) * o->screen.columns + d.left,
                     o->screen.screenAttrs + (from.top + k) * o->screen.columns + from.left, width);
    }
    markRows(x, d.top, d.top + rows - 1);
    return 1;
}

int onErase(VTermRect rect, int, void* user) {
    auto* x = static_cast<XtermState*>(user);
    blankSpan(x, spanOf(x->o, rect));
    return 1;
}

int onInitPen(void* user) {
    auto* x = static_cast<XtermState*>(user);
    x->bold = x->underline = x->reverse = false;
    x->fg.type = VTERM_COLOR_INDEXED | VTERM_COLOR_DEFAULT_FG;
    x->bg.type = VTERM_COLOR_INDEXED | VTERM_COLOR_DEFAULT_BG;
    updateAttributes(x);
    return 1;
}

int onSetPenAttr(VTermAttr attr, VTermValue* val, void* user) {
    auto* x = static_cast<XtermState*>(user);
    switch (attr) {
    case VTERM_ATTR_BOLD: x->bold = val->boolean != 0; break;
    case VTERM_ATTR_UNDERLINE: x->underline = val->number != 0; break;
    case VTERM_ATTR_REVERSE: x->reverse = val->boolean != 0; break;
    case VTERM_ATTR_FOREGROUND: x->fg = val->color; break;
    case VTERM_ATTR_BACKGROUND: x->bg = val->color; break;
    default: return 1;  // italic, blink, strike, fonts: the cells cannot show them
    }
    updateAttributes(x);
    return 1;
}

void enterAltScreen(XtermState* x) {
    CommObject* o = x->o;
    size_t cells = static_cast<size_t>(o->screen.rows * o->screen.columns);
    x->mainChars.assign(o->screen.screenChars, o->screen.screenChars + cells);
    x->mainAttrs.assign(o->screen.screenAttrs, o->screen.screenAttrs + cells);
    x->mainRows = o->screen.rows;
    x->mainColumns = o->screen.columns;
    x->altScreen = true;
}

// The main screen comes back as it was left, cut or padded to the size it has now.
void leaveAltScreen(XtermState* x) {
    CommObject* o = x->o;
    x->altScreen = false;
    std::memset(o->screen.screenChars, 0x20, static_cast<size_t>(o->screen.rows * o->screen.columns));
    std::memset(o->screen.screenAttrs, x->eraseAttr, static_cast<size_t>(o->screen.rows * o->screen.columns));
    int rows = std::min<int>(o->screen.rows, x->mainRows), columns = std::min<int>(o->screen.columns, x->mainColumns);
    for (int r = 0; r < rows; ++r) {
        std::memcpy(o->screen.screenChars + r * o->screen.columns, x->mainChars.data() + r * x->mainColumns, columns);
        std::memcpy(o->screen.screenAttrs + r * o->screen.columns, x->mainAttrs.data() + r * x->mainColumns, columns);
    }
    x->mainChars.clear();
    x->mainAttrs.clear();
    markRows(x, 0, o->screen.rows - 1);
}

int onSetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* x = static_cast<XtermState*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) {
        bool on = val->boolean != 0;
        if (on && !x->altScreen) enterAltScreen(x);
        if (!on && x->altScreen) leaveAltScreen(x);
    }
    // The title, the cursor's look and mouse reporting are taken and not acted on.
    return 1;
}

int onBell(void*) {
    MessageBeep(static_cast<UINT>(-1));
    return 1;
}

// The grid is resized before the state; the cursor is put where the text went after.
int onResize(int, int, VTermPos*, void*) { return 1; }

int onLineInfo(int, const VTermLineInfo*, const VTermLineInfo*, void*) { return 1; }

const VTermStateCallbacks kCallbacks = {
    .putglyph = onPutGlyph,
    .movecursor = onMoveCursor,
    .scrollrect = onScrollRect,
    .moverect = onMoveRect,
    .erase = onErase,
    .initpen = onInitPen,
    .setpenattr = onSetPenAttr,
    .settermprop = onSetTermProp,
    .bell = onBell,
    .resize = onResize,
    .setlineinfo = onLineInfo,
};

void onOutput(const char* s, size_t len, void* user) {
    auto* x = static_cast<XtermState*>(user);
    (x->keying ? x->keyed : x->answers).append(s, len);
}

XtermState* makeState(CommObject* o) {
    auto* x = new (std::nothrow) XtermState;
    if (!x) return nullptr;
    x->o = o;
    x->vt = vterm_new(o->screen.rows, stateColumns(o->screen.columns));
    if (!x->vt) {
        delete x;
        return nullptr;
    }
    vterm_set_utf8(x->vt, 1);
    vterm_output_set_callback(x->vt, onOutput, x);
    x->state = vterm_obtain_state(x->vt);
    // Reset before the callbacks are in place: the grid keeps what an earlier
    // emulation left, and the cursor goes back where it was.
    int16_t row = o->screen.cursorRow, column = o->screen.cursorColumn;
    vterm_state_reset(x->state, 1);
    vterm_state_set_callbacks(x->state, &kCallbacks, x);
    onInitPen(x);
    char home[32];
    int n = std::snprintf(home, sizeof home, "\033[%d;%dH", row + 1, column + 1);
    writeVterm(x, home, static_cast<size_t>(n));
    x->answers.clear();
    return x;
}

XtermState* stateFor(CommObject* o) {
    if (!o->terminal.xterm) o->terminal.xterm = makeState(o);
    return o->terminal.xterm;
}

// libvterm's state to the grid's size. A shorter screen first loses a scroll region the
// program set (it redraws on SIGWINCH and sets it again); the cursor stays.
void resizeState(XtermState* x, int rows, int columns) {
    columns = stateColumns(columns);
    int oldRows = 0, oldColumns = 0;
    vterm_get_size(x->vt, &oldRows, &oldColumns);
    if (rows == oldRows && columns == oldColumns) return;
    bool dropRegion = x->regionSet && rows < oldRows;
    VTermPos pos;
    vterm_state_get_cursorpos(x->state, &pos);
    // Straight to libvterm: it is never inside a character (writeVterm holds those).
    if (dropRegion) vterm_input_write(x->vt, "\033[r", 3);
    // libvterm 0.1.4 resizes the main screen's line records only: the alternate screen
    // is left for the resize and shown afresh after it (the program redraws it).
    bool alt = x->altScreen;
    static constexpr char kLeaveAlt[] = "\033[?47l", kEnterAlt[] = "\033[?47h";
    if (alt) vterm_input_write(x->vt, kLeaveAlt, sizeof kLeaveAlt - 1);
    vterm_set_size(x->vt, rows, columns);
    if (alt) vterm_input_write(x->vt, kEnterAlt, sizeof kEnterAlt - 1);
    keepCursorOnScreen(x);
    if (dropRegion) {
        x->regionSet = false;
        char move[32];
        int n = std::snprintf(move, sizeof move, "\033[%d;%dH", std::min(pos.row, rows - 1) + 1,
                              std::min(pos.col, columns - 1) + 1);
        vterm_input_write(x->vt, move, static_cast<size_t>(n));
    }
}

// The grid may have been resized or the cursor moved from outside (the exports, the
// other emulations): the state follows before it reads more.
void followGrid(XtermState* x) {
    CommObject* o = x->o;
    resizeState(x, o->screen.rows, o->screen.columns);
    VTermPos pos;
    vterm_state_get_cursorpos(x->state, &pos);
    if (pos.row != o->screen.cursorRow || (pos.col != o->screen.cursorColumn && pos.col < o->screen.columns)) {
        int16_t row = o->screen.cursorRow, column = o->screen.cursorColumn;
        char move[32];
        int n = std::snprintf(move, sizeof move, "\033[%d;%dH", row + 1, column + 1);
        writeVterm(x, move, static_cast<size_t>(n));
    }
}

// Where the automatic ZMODEM start pattern ends in bytes: the count up to and
// including its last byte, or 0.
int16_t zmodemPatternEnd(const uint8_t* bytes, int16_t count) {
    for (int16_t i = 0; i < count; ++i) {
        const LibraryState& lib = library();
        if (lib.zmodemStep == 0) {
            const void* p = std::memchr(bytes + i, lib.zmodemExpected, static_cast<size_t>(count - i));
            if (!p) return 0;
            i = static_cast<int16_t>(static_cast<const uint8_t*>(p) - bytes);
        }
        if (zmodemDetectorOffer(bytes[i])) return static_cast<int16_t>(i + 1);
    }
    return 0;
}

// The controls that the character routine shows to capture and the script look-up.
bool isTextControl(uint8_t b) { return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D; }

void passText(XtermState* x) {
    CommObject* o = x->o;
    if (x->text.empty()) return;
    auto* bytes = reinterpret_cast<const uint8_t*>(x->text.data());
    auto n = static_cast<int16_t>(x->text.size());
    if (o->capture.captureMode == captureStandard) captureWrite(o, bytes, static_cast<uint16_t>(n));
    if (o->modem.scriptBusy) scriptMatcherFeed(o, bytes, n);
    x->text.clear();
}

enum ScanState : uint8_t { scanText, scanEscape, scanString, scanStringEscape, scanCsi };
constexpr int kMostCsiParameters = 16;  // libvterm's CSI_ARGS_MAX
constexpr size_t kLongestCsi = 64;
constexpr size_t kMostIntermediates = 4;

// A text control with collection on: the glyphs before it reach the text first.
void passControl(XtermState* x, uint8_t b) {
    x->pass.push_back(static_cast<char>(b));
    writePass(x);
    x->text.push_back(static_cast<char>(b));
    passText(x);
}

// A run of text up to the next ESC (or text control, while collecting); its length.
size_t textRun(const XtermState* x, const uint8_t* bytes, size_t count) {
    if (!x->collectText) {
        const void* esc = std::memchr(bytes, 0x1B, count);
        return esc ? static_cast<size_t>(static_cast<const uint8_t*>(esc) - bytes) : count;
    }
    size_t i = 0;
    while (i < count && bytes[i] != 0x1B && !isTextControl(bytes[i])) ++i;
    return i;
}

void scanByte(XtermState* x, uint8_t b);

void writePass(XtermState* x) {
    if (x->pass.empty()) return;
    writeVterm(x, x->pass.data(), x->pass.size());
    x->pass.clear();
}

// libvterm 0.1.4 repeats a character (REP, "CSI n b") within its line as often as it
// is told, 2^31 times included: the count is held to the line's columns. No other
// count needs more than five digits (leading zeros aside); a sequence with a longer
// number is dropped.
bool boundedCounts(XtermState* x) {
    std::string& s = x->csi;
    size_t digits = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        bool digit = s[i] >= '0' && s[i] <= '9';
        // Leading zeros count for nothing.
        digits = !digit ? 0 : (digits == 0 && s[i] == '0') ? 0 : digits + 1;
        if (digits > 5) return false;
    }
    if (s.back() == 'b') {
        // Only the plain form "CSI n b", and only after a character with a width.
        for (size_t i = 2; i + 1 < s.size(); ++i)
            if (s[i] < '0' || s[i] > '9') return false;
        // What the pass holds may put the first character.
        if (!x->glyphSeen) writePass(x);
        if (!x->glyphSeen) return false;
    }
    if (s.back() == 'b' && s.size() > 3 && s[2] >= '0' && s[2] <= '9') {
        long count = std::strtol(s.c_str() + 2, nullptr, 10);
        if (count > x->o->screen.columns) s = "\033[" + std::to_string(x->o->screen.columns) + "b";
    }
    return true;
}

// A sequence being held is dropped and the byte read afresh as what it is.
void abandonSequence(XtermState* x, std::string& held, uint8_t b) {
    held.clear();
    x->scan = scanText;
    scanByte(x, b);
}

// A control inside a held sequence: ESC, CAN and SUB end the sequence unfinished;
// any other is acted on where it stands (libvterm does too), ahead of the sequence.
// True when b was a control.
bool controlInSequence(XtermState* x, std::string& held, uint8_t b) {
    if (b == 0x1B || b == 0x18 || b == 0x1A) {
        abandonSequence(x, held, b);
        return true;
    }
    if (b >= 0x20) return false;
    if (x->collectText && isTextControl(b)) passControl(x, b);
    else x->pass.push_back(static_cast<char>(b));
    return true;
}

// A byte inside a control sequence.
void scanCsiByte(XtermState* x, uint8_t b) {
    if (controlInSequence(x, x->csi, b)) return;
    if (b > 0x7E) return abandonSequence(x, x->csi, b);  // no control sequence after all: the byte is text
    if (x->csi.size() < kLongestCsi + 1) x->csi.push_back(static_cast<char>(b));
    if (b == ';' || b == ':') ++x->csiSeparators;
    if (b < 0x40 || b > 0x7E) return;
    // The final byte: the sequence goes to libvterm if it can take it.
    if (b == 'r' && (x->csi.size() == 3 || (x->csi[2] >= '0' && x->csi[2] <= ';'))) x->regionSet = x->csi.size() > 3;
    if (x->csiSeparators < kMostCsiParameters && x->csi.size() <= kLongestCsi && boundedCounts(x))
        x->pass.append(x->csi);
    x->csi.clear();
    x->scan = scanText;
}

// A byte after ESC. Only escape sequences of the proper form reach libvterm (ESC, any
// intermediates 0x20-0x2F, a final 0x30-0x7E), held until the final byte: libvterm
// 0.1.4 was led into a control sequence past the scanner by others (ESC and a byte
// from 0x80 up, intermediates before "["). A control inside acts where it stands;
// CAN and SUB cancel; a byte outside the form cancels and is read as text.
void scanEscapeByte(XtermState* x, uint8_t b) {
    std::string& held = x->escape;
    if (controlInSequence(x, held, b)) return;
    if (b >= 0x20 && b <= 0x2F) {
        if (held.size() <= kMostIntermediates) held.push_back(static_cast<char>(b));
        return;
    }
    std::string intermediates;
    intermediates.swap(held);
    x->scan = scanText;
    if (b > 0x7E) {  // not an escape sequence: the ESC goes, the byte is text
        scanByte(x, b);
        return;
    }
    if (intermediates.size() > kMostIntermediates) return;  // dropped whole
    if (b == '_' || b == '^' || b == 'X' || b == '[' || b == ']' || b == 'P') {
        if (!intermediates.empty()) return;  // no such sequence: dropped whole
        if (b == '[') {
            x->scan = scanCsi;
            x->csi.assign("\033[");
            x->csiSeparators = 0;
        } else {
            x->scan = scanString;
            x->dropping = b == '_' || b == '^' || b == 'X';
            if (!x->dropping) {
                x->pass.push_back('\033');
                x->pass.push_back(static_cast<char>(b));
            }
        }
        return;
    }
    x->pass.push_back('\033');
    x->pass.append(intermediates);
    x->pass.push_back(static_cast<char>(b));
}

void scanByte(XtermState* x, uint8_t b) {
    switch (x->scan) {
    case scanText:
        if (b == 0x1B) x->scan = scanEscape;  // held until the next byte says what it opens
        else if (x->collectText && isTextControl(b)) passControl(x, b);
        else x->pass.push_back(static_cast<char>(b));
        return;
    case scanEscape: scanEscapeByte(x, b); return;
    case scanString:
        if (b == 0x1B) {
            x->scan = scanStringEscape;
            return;
        }
        if (!x->dropping) x->pass.push_back(static_cast<char>(b));
        // BEL ends an OSC; CAN and SUB cancel any string.
        if (b == 0x07 || b == 0x18 || b == 0x1A) x->scan = scanText;
        return;
    case scanCsi: scanCsiByte(x, b); return;
    default:  // scanStringEscape
        if (b == '\\') {
            if (!x->dropping) x->pass.append("\033\\");
            x->scan = scanText;
            return;
        }
        // Any other escape ends the string and opens what follows, which goes through
        // the scanner like any sequence: libvterm's string is ended for it first.
        if (!x->dropping) x->pass.append("\033\\");
        x->scan = scanEscape;
        scanByte(x, b);
        return;
    }
}

// Feeds libvterm, through the string scanner; with capture or a look-up watching, in
// pieces cut at the controls they see, so the text reaches them in the order shown.
void feed(XtermState* x, const uint8_t* bytes, int16_t count) {
    CommObject* o = x->o;
    x->collectText =
        (o->capture.captureMode == captureStandard && o->capture.captureFile != HFILE_ERROR) || o->modem.scriptBusy;
    size_t n = static_cast<size_t>(count);
    // Plain text, the usual case, goes straight in.
    if (x->scan == scanText && textRun(x, bytes, n) == n) {
        writeVterm(x, reinterpret_cast<const char*>(bytes), n);
    } else {
        for (size_t i = 0; i < n;) {
            if (x->scan == scanText) {
                size_t run = textRun(x, bytes + i, n - i);
                x->pass.append(reinterpret_cast<const char*>(bytes + i), run);
                i += run;
                if (i == n) break;
            }
            scanByte(x, bytes[i++]);
        }
        writePass(x);
    }
    passText(x);
    x->collectText = false;
}

// Sends the answers libvterm gave; false when the control went away.
bool sendAnswers(HWND control, XtermState* x) {
    if (x->answers.empty()) return true;
    std::string answers;
    answers.swap(x->answers);
    for (size_t at = 0; at < answers.size(); at += 32767) {
        answerLine(x->o, answers.data() + at, static_cast<int16_t>(std::min<size_t>(32767, answers.size() - at)));
        if (findCommObject(control) != x->o) return false;
    }
    return true;
}

void finishCall(HWND control, CommObject* o) {
    if (findCommObject(control) != o || !o->terminal.xterm) return;
    drawDirtyRows(o->terminal.xterm);
    o->screen.cursorRowUndrawn = 0;
    ORV_INVARIANT(o->screen.cursorRow >= 0 && o->screen.cursorRow < o->screen.rows && o->screen.cursorColumn >= 0 &&
                  o->screen.cursorColumn < o->screen.columns);
    TrackCursor(o, 0);
}

}  // namespace

void XtermOutput(HWND control, const uint8_t* bytes, int16_t count) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars || !bytes || count <= 0) return;
    XtermState* x = stateFor(o);
    if (!x) return;
    followGrid(x);
    while (count > 0) {
        int16_t piece = o->transfer.autoZmodem ? zmodemPatternEnd(bytes, count) : 0;
        bool starts = piece > 0;
        if (!starts) piece = count;
        feed(x, bytes, piece);
        if (!sendAnswers(control, x)) return;
        bytes += piece;
        count = static_cast<int16_t>(count - piece);
        if (starts) {
            drawDirtyRows(x);
            startAutomaticDownload(control);
            if (findCommObject(control) != o) return;
        }
    }
    finishCall(control, o);
}

void releaseXterm(CommObject* o) {
    if (!o->terminal.xterm) return;
    vterm_free(o->terminal.xterm->vt);
    delete o->terminal.xterm;
    o->terminal.xterm = nullptr;
}

bool xtermWindowCells(CommObject* o, int16_t* columns, int16_t* rows) {
    if (o->view.charWidth <= 0 || o->view.charHeight <= 0) return false;
    RECT r{};
    GetWindowRect(o->window, &r);
    int32_t w = r.right - r.left, h = r.bottom - r.top;
    // A scroll-back always shows its bar; the width left is what the text gets.
    if (o->screen.scrollRows > 0) w -= GetSystemMetrics(SM_CXVSCROLL);
    int32_t c = w / o->view.charWidth, n = h / o->view.charHeight;
    if (c <= 0 || n <= 0) return false;
    // The grid's limit: one screen array within 32767 cells.
    c = std::min<int32_t>(c, 32767);
    n = std::min<int32_t>(n, 32767 / c);
    *columns = static_cast<int16_t>(c);
    *rows = static_cast<int16_t>(n);
    return true;
}

bool xtermFollowWindow(CommObject* o) {
    int16_t columns = 0, rows = 0;
    if (!xtermWindowCells(o, &columns, &rows)) return false;
    if (columns == o->screen.columns && rows == o->screen.rows) return false;
    // Lines above the cursor make room, so the cursor's line stays in view.
    int16_t lost = std::max<int16_t>(0, static_cast<int16_t>(o->screen.cursorRow - rows + 1));
    XtermState* x = o->terminal.xterm;
    if (lost > 0 && !(x && x->altScreen)) {
        PushScrollBack(o, lost);
        size_t kept = static_cast<size_t>((o->screen.rows - lost) * o->screen.columns);
        std::memmove(o->screen.screenChars, o->screen.screenChars + lost * o->screen.columns, kept);
        std::memmove(o->screen.screenAttrs, o->screen.screenAttrs + lost * o->screen.columns, kept);
        std::memset(o->screen.screenChars + kept, 0x20, static_cast<size_t>(lost * o->screen.columns));
        std::memset(o->screen.screenAttrs + kept, static_cast<uint8_t>(o->screen.color),
                    static_cast<size_t>(lost * o->screen.columns));
        o->screen.cursorRow = static_cast<int16_t>(o->screen.cursorRow - lost);
    }
    if (ResizeScreen(o, columns, rows) != 1) return false;
    if (x) {
        // The state clamps its cursor as the grid did (the lines that made room took the
        // cursor's row to the last) and says where it is: a wrap that was due at the
        // last column moves on to the new columns.
        resizeState(x, o->screen.rows, o->screen.columns);
        x->answers.clear();
    }
    InvalidateRect(o->window, nullptr, FALSE);
    return true;
}

size_t xtermPasteBracket(CommObject* o, bool start, char* out, size_t size) {
    XtermState* x = stateFor(o);
    if (!x) return 0;
    x->keying = true;
    if (start) vterm_keyboard_start_paste(x->vt);
    else vterm_keyboard_end_paste(x->vt);
    x->keying = false;
    size_t n = std::min(size, x->keyed.size());
    std::memcpy(out, x->keyed.data(), n);
    x->keyed.clear();
    return n;
}

// Keys through libvterm's keyboard, which knows the modes the program set.
size_t xtermKeyBytes(CommObject* o, WPARAM virtualKey, XtermModifiers mods, char* out, size_t size) {
    VTermKey key = VTERM_KEY_NONE;
    switch (virtualKey) {
    case VK_UP: key = VTERM_KEY_UP; break;
    case VK_DOWN: key = VTERM_KEY_DOWN; break;
    case VK_LEFT: key = VTERM_KEY_LEFT; break;
    case VK_RIGHT: key = VTERM_KEY_RIGHT; break;
    case VK_HOME: key = VTERM_KEY_HOME; break;
    case VK_END: key = VTERM_KEY_END; break;
    case VK_INSERT: key = VTERM_KEY_INS; break;
    case VK_DELETE: key = VTERM_KEY_DEL; break;
    case VK_PRIOR: key = VTERM_KEY_PAGEUP; break;
    case VK_NEXT: key = VTERM_KEY_PAGEDOWN; break;
    default:
        if (virtualKey >= VK_F1 && virtualKey < VK_F1 + 12)
            key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + (virtualKey - VK_F1)));
        break;
    }
    if (key == VTERM_KEY_NONE) return 0;
    XtermState* x = stateFor(o);
    if (!x) return 0;
    int mod = (mods.shift ? VTERM_MOD_SHIFT : 0) | (mods.ctrl ? VTERM_MOD_CTRL : 0) | (mods.alt ? VTERM_MOD_ALT : 0);
    x->keying = true;
    vterm_keyboard_key(x->vt, key, static_cast<VTermModifier>(mod));
    x->keying = false;
    size_t n = std::min(size, x->keyed.size());
    std::memcpy(out, x->keyed.data(), n);
    x->keyed.clear();
    return n;
}

size_t xtermCharBytes(uint8_t c, bool backspaceKey, XtermModifiers mods, char* out, size_t size) {
    if (size < 5) return 0;
    size_t n = 0;
    if (mods.alt) out[n++] = '\033';
    if (backspaceKey) c = mods.ctrl ? 0x08 : 0x7F;
    uint32_t u = c < 0x80 ? c : codePointForCp437(c);
    if (u < 0x80) {
        out[n++] = static_cast<char>(u);
    } else if (u < 0x800) {
        out[n++] = static_cast<char>(0xC0 | (u >> 6));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xE0 | (u >> 12));
        out[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    return n;
}

const char* xtermBrokenInvariant(CommObject* o) {
    XtermState* x = o->terminal.xterm;
    if (!x) return nullptr;
    int rows = 0, columns = 0;
    vterm_get_size(x->vt, &rows, &columns);
    if (rows != o->screen.rows || columns != stateColumns(o->screen.columns))
        return "the state's size is not the grid's";
    VTermPos pos;
    vterm_state_get_cursorpos(x->state, &pos);
    if (pos.row != o->screen.cursorRow || std::clamp(pos.col, 0, o->screen.columns - 1) != o->screen.cursorColumn)
        return "the state's cursor is not the grid's";
    if (pos.col < 0 || pos.col >= columns) return "the state's cursor is off its screen";
    if (x->dirtyTop <= x->dirtyBottom) return "rows changed and were not drawn";
    if (x->altScreen && x->mainChars.size() != static_cast<size_t>(x->mainRows * x->mainColumns))
        return "the main screen is lost";
    if (!x->pass.empty() || !x->answers.empty() || !x->keyed.empty()) return "bytes left over from a call";
    if (x->csi.size() > kLongestCsi + 1) return "a control sequence held beyond its bound";
    if (x->escape.size() > kMostIntermediates + 1) return "an escape sequence held beyond its bound";
    return nullptr;
}

}  // namespace orvobj

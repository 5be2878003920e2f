// Emulation 5 against libvterm's own screen layer on the same streams, side by side in
// one run. Both read with libvterm's parser and state; the difference is what is behind
// them: the control's grid, scroll-back and drawing against libvterm's screen with a
// scroll-back that keeps a copy of each line leaving the top. Streams: a BBS-like mix
// (colours, cursor positioning, erases, CR LF, scrolling at the bottom, box drawing in
// UTF-8), plain 76-character lines, and the captured programs of the tests (vim, less,
// top, htop, mc, dialog, tmux, vttest) one after another, over and over. Both are fed
// in the data path's receive chunks of 79 bytes; at the end every cell must agree.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_rng.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "terminal/screen.h"
#include "terminal/xterm.h"

using orvobj::CommObject, orvobj::XtermOutput, orvobj::cp437ForCodePoint, orvobj::findCommObject;
using orvobj::rowChars;

namespace {

constexpr int kRows = 25, kColumns = 80, kScrollBack = 800;
constexpr size_t kChunk = 79;
constexpr size_t kStreamBytes = 20u << 20;

// --- The streams ---

const char* const kWords[] = {"the",         "BBS",    "files", "message", "board",
                              "sysop",       "upload", "new",   "door",    "games",
                              "chat",        "[Y/n]",  "menu",  "Node",    "\xe2\x94\x80\xe2\x94\x80",
                              "\xe2\x95\x91"};

std::string sgr(Rng& r) {
    switch (r.below(4)) {
    case 0: return "\033[0m";
    case 1: return "\033[1;" + std::to_string(30 + r.below(8)) + "m";
    case 2: return "\033[" + std::to_string(30 + r.below(8)) + ";" + std::to_string(40 + r.below(8)) + "m";
    default: return "\033[38;5;" + std::to_string(r.below(256)) + "m";
    }
}

void appendText(std::string& out, Rng& r, int room) {
    int used = 0;
    for (;;) {
        const char* w = kWords[r.below(16)];
        int n = static_cast<int>(std::strlen(w)) + 1;
        if (used + n > room) break;
        if (r.below(4) == 0) out += sgr(r);
        out += w;
        out += ' ';
        used += n;
    }
}

std::string bbsStream(size_t size) {
    Rng r{0x9E3779B97F4A7C15ull};
    std::string s;
    s.reserve(size + 256);
    while (s.size() < size) {
        int kind = r.below(20);
        if (kind < 2) {
            s += "\033[" + std::to_string(1 + r.below(kRows)) + ";" + std::to_string(1 + r.below(30)) + "H";
            appendText(s, r, 40);
            s += "\033[K";
        } else if (kind < 4) {
            appendText(s, r, 30);
            s += "\033[K\r\n";
        } else if (kind == 4) {
            s += "\033[2J\033[H";
        } else {
            appendText(s, r, 72);
            s += "\r\n";
        }
    }
    return s;
}

std::string plainLines(size_t size) {
    std::string s;
    s.reserve(size + 80);
    for (int line = 0; s.size() < size; ++line) {
        for (int c = 0; c < 76; ++c) s += static_cast<char>('!' + (line + c) % 94);
        s += "\r\n";
    }
    return s;
}

std::string programs(size_t size) {
    std::string one;
    for (const char* name : {"vim", "less", "top", "htop", "mc", "dialog", "tmux", "vttest1", "vttest2"}) {
        std::ifstream in(std::string(ORV_TEST_DATA_DIR) + "/xterm/" + name + ".bin", std::ios::binary);
        one.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        one += "\033c";  // each program starts on a fresh terminal
    }
    std::string s;
    if (one.empty()) return s;
    while (s.size() < size) s += one;
    return s;
}

// --- libvterm's screen, with a scroll-back of copied lines ---

struct ScrollBack {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(size_t{kScrollBack} * kColumns);
    size_t next = 0;
};

int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* back = static_cast<ScrollBack*>(user);
    std::memcpy(&back->cells[back->next * kColumns], cells,
                static_cast<size_t>(std::min(cols, kColumns)) * sizeof(VTermScreenCell));
    back->next = (back->next + 1) % kScrollBack;
    return 1;
}

struct Reference {
    VTerm* vt = vterm_new(kRows, kColumns);
    VTermScreen* screen = nullptr;
    ScrollBack back;
    VTermScreenCallbacks callbacks{};
    Reference() {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        callbacks.sb_pushline = pushLine;
        vterm_screen_set_callbacks(screen, &callbacks, &back);
        vterm_screen_reset(screen, 1);
    }
    ~Reference() { vterm_free(vt); }
    // In the same chunks, but never ending inside a UTF-8 character: libvterm 0.1.4
    // takes a character cut between two writes for two bad ones (emulation 5 holds
    // such a start back too).
    double feed(const std::string& s) {
        auto start = std::chrono::steady_clock::now();
        size_t at = 0;
        while (at < s.size()) {
            size_t end = std::min(at + kChunk, s.size());
            size_t cut = end;
            while (cut > at && end - cut < 3 && (static_cast<uint8_t>(s[cut - 1]) & 0xC0) == 0x80) --cut;
            if (cut > at && static_cast<uint8_t>(s[cut - 1]) >= 0xC0 && end < s.size()) end = cut - 1;
            if (end <= at) end = std::min(at + kChunk, s.size());
            vterm_input_write(vt, s.data() + at, end - at);
            at = end;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    uint8_t expected(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        uint32_t c = cell.chars[0];
        return c == 0 || c == static_cast<uint32_t>(-1) ? uint8_t{0x20} : cp437ForCodePoint(c);
    }
};

// --- Our side: a control of 80 x 25 with 800 scroll-back lines, in emulation 5 ---

HWND makeControl() {
    orv::headless::reset();
    orv::headless::setRecording(false);
    HWND parent = orvtest::makeHostWindow("OrvaneBenchParent");
    HWND control = CREATECOMMOBJECT(parent);
    SETEMULATION(control, 5);
    SETSCROLLROWS(control, kScrollBack);
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), 0);
    SETCOLUMNS(control, kColumns);
    SETROWS(control, kRows);
    SETAUTOSIZE(control, 1);  // the window shows exactly the 80 x 25 cells, which it then keeps
    ShowWindow(control, SW_SHOW);
    return control;
}

double feedOurs(HWND control, const std::string& s) {
    auto start = std::chrono::steady_clock::now();
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t at = 0; at < s.size(); at += kChunk)
        XtermOutput(control, p + at, static_cast<int16_t>(std::min(kChunk, s.size() - at)));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int differingCells(HWND control, const Reference& ref) {
    CommObject* o = findCommObject(control);
    if (o->screen.rows != kRows || o->screen.columns != kColumns) return kRows * kColumns;
    int n = 0;
    for (int16_t r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) n += rowChars(o, r)[c] != ref.expected(r, c);
    return n;
}

void sideBySide(benchmark::State& state, const std::string& stream) {
    if (stream.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    double ours = 0, theirs = 0;
    int differing = 0;
    for (auto _ : state) {
        HWND control = makeControl();
        ours += feedOurs(control, stream);
        Reference ref;
        theirs += ref.feed(stream);
        differing += differingCells(control, ref);
        orv::headless::reset();
    }
    double mb = static_cast<double>(stream.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MBps"] = mb / ours;
    state.counters["libvterm_MBps"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["differing_cells"] = differing;
    if (differing) state.SkipWithError("the two screens differ at the end");
}

void BM_XtermBbsStream(benchmark::State& state) {
    static const std::string stream = bbsStream(kStreamBytes);
    sideBySide(state, stream);
}

void BM_XtermPlainLines(benchmark::State& state) {
    static const std::string stream = plainLines(kStreamBytes);
    sideBySide(state, stream);
}

void BM_XtermPrograms(benchmark::State& state) {
    static const std::string stream = programs(kStreamBytes);
    sideBySide(state, stream);
}

BENCHMARK(BM_XtermBbsStream)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtermPlainLines)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XtermPrograms)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The ANSI emulation against libvterm on the same streams, side by side in one run:
// a BBS-like stream (colour changes, cursor positioning, erases, CR LF, scrolling at
// the bottom row) and plain 76-character lines. Both are fed in the data path's
// receive chunks of 79 bytes; at the end both screens must hold the same text.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_rng.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "terminal/emulation.h"
#include "terminal/screen.h"
#include "vterm_reference.h"

using orvobj::AnsiOutput, orvobj::CommObject, orvobj::findCommObject, orvobj::rowChars;

namespace {

using benchref::kChunk;
using benchref::kColumns;
using benchref::kRows;
using benchref::kScrollBack;
using benchref::trimmed;
using benchref::Vterm;
constexpr size_t kStreamBytes = 20u << 20;

const char* const kWords[] = {"the",  "BBS",   "files", "message", "board", "sysop", "upload", "new",
                              "door", "games", "chat",  "[Y/n]",   "menu",  "Node",  "1200",   "baud"};

std::string sgr(Rng& r) {
    switch (r.below(4)) {
    case 0: return "\033[0m";
    case 1: return "\033[1;" + std::to_string(30 + r.below(8)) + "m";
    case 2: return "\033[" + std::to_string(30 + r.below(8)) + ";" + std::to_string(40 + r.below(8)) + "m";
    default: return "\033[" + std::to_string(30 + r.below(8)) + "m";
    }
}

// Text of at most `room` cells, with colour changes between the words.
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

// Nothing is written into the last column and the screen is never erased as a whole:
// there the two emulations are meant to differ.
std::string bbsStream(size_t size) {
    Rng r{0x9E3779B97F4A7C15ull};
    std::string s;
    s.reserve(size + 256);
    while (s.size() < size) {
        int kind = r.below(10);
        if (kind == 0) {
            s += "\033[" + std::to_string(1 + r.below(kRows)) + ";" + std::to_string(1 + r.below(30)) + "H";
            appendText(s, r, 40);
            s += "\033[K";
        } else if (kind == 1) {
            appendText(s, r, 30);
            s += "\033[K\r\n";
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

double escapeShare(const std::string& s) {
    size_t inSequence = 0;
    bool open = false;
    for (unsigned char c : s) {
        if (c == 0x1B) open = true;
        if (open) ++inSequence;
        if (open && std::strchr("ABCDHJKfmnqsrulh", c) && c != 0) open = false;
    }
    return 100.0 * static_cast<double>(inSequence) / static_cast<double>(s.size());
}

// --- Our side: a control of 80 x 25 with 800 scroll-back lines ---

HWND makeControl() {
    orv::headless::reset();
    orv::headless::setRecording(false);
    HWND parent = orvtest::makeHostWindow("OrvaneBenchParent");
    HWND control = CREATECOMMOBJECT(parent);
    SETCOLUMNS(control, kColumns);
    SETROWS(control, kRows);
    SETSCROLLROWS(control, kScrollBack);
    SETEMULATION(control, 2);
    // The terminal application draws with its fixed-pitch terminal font.
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), 0);
    SETAUTOSIZE(control, 1);  // the window shows exactly the 80 x 25 cells
    ShowWindow(control, SW_SHOW);
    return control;
}

double feedOurs(HWND control, const std::string& s) {
    auto start = std::chrono::steady_clock::now();
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    for (size_t at = 0; at < s.size(); at += kChunk)
        AnsiOutput(control, p + at, static_cast<int16_t>(std::min(kChunk, s.size() - at)));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> ourScreen(HWND control) {
    CommObject* o = findCommObject(control);
    std::vector<std::string> rows;
    for (int16_t r = 0; r < o->screen.rows; ++r)
        rows.emplace_back(reinterpret_cast<const char*>(rowChars(o, r)), static_cast<size_t>(o->screen.columns));
    return trimmed(rows);
}

void sideBySide(benchmark::State& state, const std::string& stream) {
    double ours = 0, theirs = 0;
    bool same = true;
    for (auto _ : state) {
        HWND control = makeControl();
        ours += feedOurs(control, stream);
        Vterm vterm;
        theirs += vterm.feed(stream);
        same = same && ourScreen(control) == vterm.text();
        orv::headless::reset();
    }
    double mb = static_cast<double>(stream.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ours_MBps"] = mb / ours;
    state.counters["libvterm_MBps"] = mb / theirs;
    state.counters["ratio"] = theirs / ours;
    state.counters["same_screen"] = same ? 1 : 0;
    state.counters["escape_pct"] = escapeShare(stream);
    if (!same) state.SkipWithError("the two screens differ at the end");
}

void BM_BbsStream(benchmark::State& state) {
    static const std::string stream = bbsStream(kStreamBytes);
    sideBySide(state, stream);
}

void BM_PlainLines(benchmark::State& state) {
    static const std::string stream = plainLines(kStreamBytes);
    sideBySide(state, stream);
}

BENCHMARK(BM_BbsStream)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLines)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

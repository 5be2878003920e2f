// Throughput of the character routine: 76-character lines with CR LF arriving at the
// bottom row of a visible 80 x 25 terminal, with and without 800 scroll-back lines,
// beside libvterm fed the same lines in the same iteration; at the end both screens
// must hold the same text. Reported: MiB/s, libvterm's MiB/s and ours over theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "terminal/emulation.h"
#include "terminal/screen.h"
#include "vterm_reference.h"

using orvobj::CommObject, orvobj::PushScrollBack, orvobj::TtyOutput, orvobj::findCommObject;
using orvobj::rowChars;

namespace {

HWND makeTerminal(int16_t scrollRows) {
    orv::headless::reset();
    orv::headless::setRecording(false);
    HWND top = orvtest::makeHostWindow("BenchTop");
    HWND control = CREATECOMMOBJECT(top);
    SETAUTOSIZE(control, 0);
    SETEMULATION(control, 1);
    SETROWS(control, 25);
    SETSCROLLROWS(control, scrollRows);
    SendMessage(control, WM_SETFONT, GetStockObject(OEM_FIXED_FONT), 0);
    CommObject* o = findCommObject(control);
    // Exactly the 80 x 25 cells, plus the vertical bar that a scroll-back brings.
    int16_t bar = scrollRows > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    MoveWindow(control, 0, 0, static_cast<int16_t>(80 * o->view.charWidth + bar),
               static_cast<int16_t>(25 * o->view.charHeight), FALSE);
    ShowWindow(control, SW_SHOW);
    SETCURSORROW(control, 24);
    return control;
}

// One block of lines as the receive path hands them over: chunks of up to 79 bytes.
std::string lines(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        std::string line = "Line " + std::to_string(i) + " ";
        while (line.size() < 76) line += static_cast<char>('a' + (line.size() + i) % 26);
        s += line + "\r\n";
    }
    return s;
}

std::vector<std::string> screenRows(HWND control) {
    CommObject* o = findCommObject(control);
    std::vector<std::string> rows;
    for (int16_t r = 0; r < o->screen.rows; ++r)
        rows.emplace_back(reinterpret_cast<const char*>(rowChars(o, r)), static_cast<size_t>(o->screen.columns));
    return benchref::trimmed(rows);
}

void BM_TtyLinesAtBottom(benchmark::State& state) {
    HWND control = makeTerminal(static_cast<int16_t>(state.range(0)));
    const std::string text = lines(1000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    double ours = 0, theirs = 0;
    bool same = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < text.size(); at += 79) {
            size_t n = std::min<size_t>(79, text.size() - at);
            TtyOutput(control, bytes + at, static_cast<int16_t>(n));
        }
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        benchref::Vterm vterm;
        // Both start at the bottom row, as the lines do here.
        vterm.feed(std::string(24, '\n'));
        theirs += vterm.feed(text);
        same = same && screenRows(control) == vterm.text();
        state.ResumeTiming();
    }
    double mib = static_cast<double>(state.iterations() * text.size()) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["libvterm_MiBps"] = mib / theirs;
    state.counters["of_libvterm"] = theirs / ours;
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);
    orv::headless::setRecording(true);
    if (!same) state.SkipWithError("the two screens differ at the end");
}
BENCHMARK(BM_TtyLinesAtBottom)->Arg(0)->Arg(800)->ArgName("scrollback")->MinTime(1.0);

// The cost of keeping 800 lines of 80 columns when one line leaves the screen: the
// array shifted by a block move (128 KB for characters and attributes) against the
// ring the control uses (one line copied).
void BM_ScrollBackPushShifted(benchmark::State& state) {
    std::vector<uint8_t> chars(800 * 80), attrs(800 * 80), line(80, 'x');
    for (auto _ : state) {
        std::memmove(chars.data(), chars.data() + 80, chars.size() - 80);
        std::memmove(attrs.data(), attrs.data() + 80, attrs.size() - 80);
        std::memcpy(chars.data() + chars.size() - 80, line.data(), 80);
        std::memcpy(attrs.data() + attrs.size() - 80, line.data(), 80);
        benchmark::DoNotOptimize(chars.data());
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollBackPushShifted);

void BM_ScrollBackPushRing(benchmark::State& state) {
    HWND control = makeTerminal(800);
    CommObject* o = findCommObject(control);
    for (auto _ : state) {
        PushScrollBack(o, 1);
        benchmark::DoNotOptimize(o->screen.scrollChars);
    }
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollBackPushRing);

}  // namespace

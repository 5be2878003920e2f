// Throughput of the character routine: 76-character lines with CR LF arriving at the
// bottom row of a visible 80 x 25 terminal, with and without 800 scroll-back lines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/comm_object.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "support/host_window.h"
#include "terminal/terminal.h"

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
    MoveWindow(control, 0, 0, static_cast<int16_t>(80 * o->charWidth + bar), static_cast<int16_t>(25 * o->charHeight), FALSE);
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

void BM_TtyLinesAtBottom(benchmark::State& state) {
    HWND control = makeTerminal(static_cast<int16_t>(state.range(0)));
    const std::string text = lines(1000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += 79) {
            size_t n = std::min<size_t>(79, text.size() - at);
            TtyOutput(control, bytes + at, static_cast<int16_t>(n));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 1000), benchmark::Counter::kIsRate);
    orv::headless::setRecording(true);
}
BENCHMARK(BM_TtyLinesAtBottom)->Arg(0)->Arg(800)->ArgName("scrollback");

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
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollBackPushShifted);

void BM_ScrollBackPushRing(benchmark::State& state) {
    HWND control = makeTerminal(800);
    CommObject* o = findCommObject(control);
    for (auto _ : state) {
        PushScrollBack(o, 1);
        benchmark::DoNotOptimize(o->scrollChars);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScrollBackPushRing);

}  // namespace

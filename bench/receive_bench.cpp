// The receive path from a program port: a program writes 20 MB of the test pattern,
// the control reads it through receiveLoop into the TTY emulation on the headless
// backend. Reported: MB/s (wall clock) and CPU seconds per MB of this process (the
// writing program's CPU is not counted).
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

#include "core/comm_object.h"
#include "orvobj10.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "support/host_window.h"

namespace {

constexpr size_t kTotal = 20u << 20;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

HWND makeControl(bool notification) {
    orv::headless::reset();
    orv::headless::setRecording(false);
    HWND top = orvtest::makeHostWindow("ReceiveBenchTop");
    HWND control = CREATECOMMOBJECT(top);
    SETAUTOSIZE(control, 0);
    SETEMULATION(control, 1);
    SendMessage(control, WM_SETFONT, GetStockObject(OEM_FIXED_FONT), 0);
    ShowWindow(control, SW_SHOW);
    SETPORT(control, 30);
    SETNOTIFICATION(control, notification ? 1 : 0);
    SETINTERVAL(control, 1);
    SETAUTOPROCESS(control, 1);
    return control;
}

// Runs the loop until the program has hung up and its last byte is shown.
void receiveAll(HWND control) {
    for (;;) {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        if (!GETCARRIER(control) && GETINBUFFERCOUNT(control) == 0) return;
        WaitMessageFor(10);
    }
}

void BM_ReceiveFromProgramPort(benchmark::State& state) {
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(kTotal);
    orv::setPortSpec(30, spec.c_str());
    double cpu = 0;
    for (auto _ : state) {
        HWND control = makeControl(state.range(0) != 0);
        double before = cpuSeconds();
        if (SETPORTOPEN(control, 1) != 1) {
            state.SkipWithError(CommOpenErrorText());
            return;
        }
        receiveAll(control);
        cpu += cpuSeconds() - before;
        DestroyWindow(control);
    }
    double mb = static_cast<double>(kTotal) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kTotal * state.iterations()));
    state.counters["cpu_s_per_MB"] = cpu / mb;
    orv::setPortSpec(30, nullptr);
    orv::headless::setRecording(true);
}
BENCHMARK(BM_ReceiveFromProgramPort)->ArgName("notification")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace


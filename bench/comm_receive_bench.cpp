// The comm driver's receive side from a program port, beside a raw pty read of the
// same program in the same run. The driver is read the way the control's data path
// reads it: the count, a chunk of at most 79 bytes, the count twice more. Every byte
// is checked against the pattern. Reported: MiB/s and CPU seconds per MiB of this
// process (the writing program's CPU is not counted).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "pty_writer.h"
#include "support/pattern.h"

extern char** environ;

namespace {

constexpr size_t kTotal = 20u << 20;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, double cpu, size_t wrong) {
    double mib = static_cast<double>(kTotal) / (1 << 20) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kTotal * state.iterations()));
    state.counters["cpu_s_per_MiB"] = cpu / mib;
    if (wrong) state.SkipWithError("bytes lost or wrong");
}

// The reference: the writer on a pty of our own, read in 64 KiB blocks.
void BM_RawPtyRead(benchmark::State& state) {
    double cpu = 0;
    size_t wrong = 0;
    std::string count = std::to_string(kTotal);
    for (auto _ : state) {
        double before = cpuSeconds();
        int master = -1;
        pid_t pid = spawnOnPty({ORV_PATTERN_WRITER, count}, &master);
        static uint8_t block[65536];
        size_t at = 0;
        for (;;) {
            ssize_t got = read(master, block, sizeof block);
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i, ++at) wrong += block[i] != orvtest::patternByte(at);
        }
        wrong += at != kTotal;
        close(master);
        waitpid(pid, nullptr, 0);
        cpu += cpuSeconds() - before;
    }
    report(state, cpu, wrong);
}
BENCHMARK(BM_RawPtyRead)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

void BM_DriverReceive(benchmark::State& state) {
    orv::headless::reset();
    WNDCLASS wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "CommReceiveBench";
    if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
    HWND window = CreateWindow(wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 1, nullptr);
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(kTotal);
    orv::setPortSpec(31, spec.c_str());
    double cpu = 0;
    size_t wrong = 0;
    for (auto _ : state) {
        double before = cpuSeconds();
        int16_t id = OpenComm("COM31", 4096, 4096);
        if (id < 0) {
            state.SkipWithError(CommOpenErrorText());
            return;
        }
        EnableCommNotification(id, window, 1, -1);  // waits wake on arrival
        size_t at = 0;
        uint8_t chunk[79];
        while (at < kTotal) {
            COMSTAT st;
            GetCommError(id, &st);
            int16_t n = static_cast<int16_t>(std::min<UINT>(st.cbInQue, sizeof chunk));
            if (n == 0) {
                MSG m;
                while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
                WaitMessageFor(10);
                continue;
            }
            int16_t got = ReadComm(id, chunk, n);
            for (int16_t i = 0; i < got; ++i, ++at) wrong += chunk[i] != orvtest::patternByte(at);
            wrong += got != n;
            GetCommError(id, &st);
            GetCommError(id, &st);
        }
        CloseComm(id);
        cpu += cpuSeconds() - before;
    }
    orv::setPortSpec(31, nullptr);
    report(state, cpu, wrong);
}
BENCHMARK(BM_DriverReceive)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

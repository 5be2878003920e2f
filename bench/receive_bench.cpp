// The receive path from a program port, beside a raw pty read of the same program in
// the same iteration. A program writes 20 MB, either the test pattern (every byte
// value) or text lines (seq); the control reads it through receiveLoop into the TTY
// emulation on the headless backend. Both clocks start when the first byte can be
// read, so starting the writer is not timed. Every byte the control takes from the
// driver is checked as it goes, as the raw read checks its blocks; with the binary
// capture on, every byte that reached the capture file is checked as well, and for
// text the last line on the screen.
// Reported: MiB/s (wall clock), CPU seconds per MiB of this process (the writer's CPU
// is not counted), and of_raw_pty, the control's rate over the raw read's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "orvobj10.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "pty_writer.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "support/pattern.h"
#include "terminal/screen.h"

using orvobj::CommObject, orvobj::ScreenText, orvobj::captureBinary, orvobj::findCommObject;

extern char** environ;

namespace {

constexpr size_t kPatternBytes = 20u << 20;
// seq 1 2600000 writes 20.2 MB.
constexpr long kLastLine = 2600000;

enum Workload { kPattern = 0, kText = 1 };

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<std::string> writerArgs(Workload w, long lastLine = kLastLine) {
    if (w == kPattern) return {ORV_PATTERN_WRITER, std::to_string(kPatternBytes)};
    return {"seq", "1", std::to_string(lastLine)};
}

std::string writerCommand(Workload w) {
    std::string s;
    for (const std::string& a : writerArgs(w)) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Checks a stream as it goes: the pattern byte by byte, or text as the numbers 1, 2,
// ... each ended by a line feed (a carriage return before it is allowed).
struct Checker {
    Workload workload;
    long lastLine = kLastLine;
    uint64_t at = 0;
    uint64_t wrong = 0;
    long expected = 1, number = 0;
    bool digits = false;

    void feed(const uint8_t* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i, ++at) {
            uint8_t b = bytes[i];
            if (workload == kPattern) {
                wrong += b != orvtest::patternByte(at);
                continue;
            }
            if (b >= '0' && b <= '9') {
                number = number * 10 + (b - '0');
                digits = true;
            } else if (b == '\n') {
                wrong += !digits || number != expected;
                ++expected;
                number = 0;
                digits = false;
            } else if (b != '\r') {
                ++wrong;
            }
        }
    }
    bool complete() const {
        return wrong == 0 && (workload == kPattern ? at == kPatternBytes : expected == lastLine + 1 && !digits);
    }
};

// The check of what the control takes from the driver while a run is timed.
Checker* takenCheck = nullptr;

}  // namespace

// Comes before the driver's ReadComm for the library's calls, and passes them on.
int16_t ReadComm(int16_t id, void* buffer, int16_t count) {
    using Real = int16_t (*)(int16_t, void*, int16_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "_Z8ReadCommsPvs"));
    int16_t n = real(id, buffer, count);
    if (takenCheck && n > 0) takenCheck->feed(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
    return n;
}

namespace {

struct Run {
    double wall = 0, cpu = 0;
    uint64_t bytes = 0;
    bool good = false;
};

// The reference: the same program on a pty of our own, read in 64 KiB blocks.
Run rawPtyRead(Workload w, long lastLine = kLastLine) {
    Run run;
    int master = -1;
    pid_t pid = spawnOnPty(writerArgs(w, lastLine), &master);
    pollfd first{master, POLLIN, 0};
    poll(&first, 1, 10000);
    double wall = wallSeconds(), cpu = cpuSeconds();
    static uint8_t block[65536];
    Checker check{w, lastLine};
    for (;;) {
        ssize_t got = read(master, block, sizeof block);
        if (got <= 0) break;
        check.feed(block, static_cast<size_t>(got));
    }
    run.wall = wallSeconds() - wall;
    run.cpu = cpuSeconds() - cpu;
    close(master);
    waitpid(pid, nullptr, 0);
    run.bytes = check.at;
    run.good = check.complete();
    return run;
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

// Runs the loop until the program has hung up and its last byte is taken.
void receiveAll(HWND control) {
    for (;;) {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        if (!GETCARRIER(control) && GETINBUFFERCOUNT(control) == 0) return;
        WaitMessageFor(10);
    }
}

// The text screen's last line that is not empty.
std::string lastScreenLine(HWND control) {
    CommObject* o = findCommObject(control);
    std::string text(static_cast<size_t>(o->screen.rows) * (o->screen.columns + 2) + 1, '\0');
    text.resize(ScreenText(o, text.data(), static_cast<uint16_t>(text.size())));
    std::string last, line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (line.find_first_not_of(' ') != std::string::npos) last = line;
            line.clear();
        } else {
            line += c;
        }
    }
    if (line.find_first_not_of(' ') != std::string::npos) last = line;
    return last.substr(0, last.find_last_not_of(' ') + 1);
}

Run controlRead(Workload w, bool notification, bool capture, const std::string& capturePath) {
    Run run;
    HWND control = makeControl(notification);
    if (capture) {
        std::FILE* f = std::fopen(capturePath.c_str(), "wb");
        if (f) std::fclose(f);
        SETCAPTUREFILENAME(control, capturePath.c_str());
        SETCAPTUREMODE(control, captureBinary);
    }
    std::string spec = "exec:" + writerCommand(w);
    orv::setPortSpec(30, spec.c_str());
    if (SETPORTOPEN(control, 1) != 1) {
        DestroyWindow(GetParent(control));
        return run;
    }
    // The clock starts with the first byte, as the raw read's does.
    for (int i = 0; i < 10000 && GETINBUFFERCOUNT(control) == 0 && GETCARRIER(control); ++i) WaitMessageFor(1);
    Checker taken{w};
    takenCheck = &taken;
    double wall = wallSeconds(), cpu = cpuSeconds();
    receiveAll(control);
    run.wall = wallSeconds() - wall;
    run.cpu = cpuSeconds() - cpu;
    takenCheck = nullptr;
    std::string last = w == kText ? lastScreenLine(control) : "";
    SETCAPTUREMODE(control, 0);
    DestroyWindow(GetParent(control));
    orv::setPortSpec(30, nullptr);
    run.bytes = taken.at;
    run.good = taken.complete();
    if (capture) {
        Checker check{w};
        std::FILE* f = std::fopen(capturePath.c_str(), "rb");
        static uint8_t block[65536];
        size_t got = 0;
        while (f && (got = std::fread(block, 1, sizeof block, f)) > 0) check.feed(block, got);
        if (f) std::fclose(f);
        run.good = run.good && check.complete();
    }
    if (w == kText) run.good = run.good && last == std::to_string(kLastLine);
    return run;
}

void BM_ReceiveFromProgramPort(benchmark::State& state) {
    auto workload = static_cast<Workload>(state.range(0));
    bool notification = state.range(1) != 0;
    bool capture = state.range(2) != 0;
    std::string capturePath = "/tmp/orvane-receive-bench-" + std::to_string(getpid()) + ".cap";
    Run ours, raw;
    bool good = true;
    for (auto _ : state) {
        Run r = rawPtyRead(workload);
        Run o = controlRead(workload, notification, capture, capturePath);
        good = good && r.good && o.good;
        raw.wall += r.wall;
        raw.cpu += r.cpu;
        raw.bytes += r.bytes;
        ours.wall += o.wall;
        ours.cpu += o.cpu;
        ours.bytes += o.bytes;
        state.SetIterationTime(o.wall);
    }
    unlink(capturePath.c_str());
    if (!good) {
        state.SkipWithError("bytes lost, doubled or wrong (or the screen's last line is not the last written)");
        return;
    }
    double mib = static_cast<double>(ours.bytes) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(ours.bytes));
    state.counters["cpu_s_per_MiB"] = ours.cpu / mib;
    state.counters["raw_pty_MiBps"] = mib / raw.wall;
    state.counters["raw_cpu_s_per_MiB"] = raw.cpu / mib;
    state.counters["of_raw_pty"] = raw.wall / ours.wall;
}
BENCHMARK(BM_ReceiveFromProgramPort)
    ->ArgNames({"text", "notification", "capture"})
    ->ArgsProduct({{kPattern, kText}, {1, 0}, {1, 0}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// orvhost as a user runs it, headless with notification on, until the last number
// of seq 1 1000000 is on its screen; beside the raw read of the same program. The
// orvhost time includes its start-up, which is small beside the flood.
void BM_OrvhostSeqNotification(benchmark::State& state) {
    constexpr long kLines = 1000000;
    std::string script = "/tmp/orvane-orvhost-bench-" + std::to_string(getpid()) + ".scr";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
        std::fprintf(f, "SETNOTIFICATION 1\nSETPORTOPEN 1\nEXPECT \"%ld\" 120000\n", kLines);
        std::fclose(f);
    }
    std::string command = std::string("'") + ORV_ORVHOST + "' --port '1=exec:seq 1 " + std::to_string(kLines) + "' '" +
                          script + "' > /dev/null 2>&1";
    double ours = 0, raw = 0;
    bool good = true;
    for (auto _ : state) {
        Run r = rawPtyRead(kText, kLines);
        good = good && r.good;
        raw += r.wall;
        double start = wallSeconds();
        int status = std::system(command.c_str());
        double took = wallSeconds() - start;
        good = good && status == 0;
        ours += took;
        state.SetIterationTime(took);
    }
    unlink(script.c_str());
    if (!good) {
        state.SkipWithError("orvhost did not see the last line, or the raw read lost bytes");
        return;
    }
    state.counters["raw_pty_s"] = raw / static_cast<double>(state.iterations());
    state.counters["of_raw_pty"] = raw / ours;
}
BENCHMARK(BM_OrvhostSeqNotification)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

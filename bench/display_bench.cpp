// What a user sees: a BBS-like ANSI stream received into a visible 80 x 25 control,
// on the headless backend (no pixels: drawing off) and on the Qt backend (offscreen,
// Qt's own painting included), in one run. The stream goes in the data path's
// receive chunks of 79 bytes, with one pass of the message loop after each kilobyte
// or so, as a notification's worth of input. On Qt the final picture is checked: it
// must equal the same screen drawn afresh with every operation drawn at once.
// Two runs without pixels come first: every drawing operation made and thrown away
// by the backend (ops discarded), and drawing switched off, so that the runtime
// leaves painting out (drawing off).
// Reported: MiB/s, drawing operations per chunk, and for Qt its rate over each of
// the two in this run (of_ops_discarded, of_drawing_off).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_rng.h"
#include "orvobj10.h"
#include "orvplat/backend.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "terminal/emulation.h"

using orvobj::CommObject, orvobj::emulationOutput, orvobj::findCommObject;

namespace orv {
std::unique_ptr<Backend> makeHeadlessBackend();
}

namespace {

constexpr size_t kChunk = 79;
constexpr size_t kChunksPerPump = 13;
constexpr size_t kStreamBytes = 2u << 20;

using Clock = std::chrono::steady_clock;

// Forwards to the real backend and counts the drawing operations.
class TimingBackend final : public orv::Backend {
public:
    explicit TimingBackend(std::unique_ptr<orv::Backend> inner) : inner_(std::move(inner)) {}
    const char* name() const override { return inner_->name(); }
    void createWindow(HWND h, HWND p, const RECT& r, bool v, const char* t) override {
        inner_->createWindow(h, p, r, v, t);
    }
    void destroyWindow(HWND h) override { inner_->destroyWindow(h); }
    void placeWindow(HWND h, const RECT& r, bool v) override { inner_->placeWindow(h, r, v); }
    void setTitle(HWND h, const char* t) override { inner_->setTitle(h, t); }
    void draw(HWND h, const orv::DrawOp& op) override {
        ++ops;
        if (mode == kForward) inner_->draw(h, op);
    }
    void present(HWND h, const RECT& r) override { inner_->present(h, r); }
    bool discardsDrawing() const override { return mode == kDrawingOff || inner_->discardsDrawing(); }
    bool snapshot(HWND h, const char* path) override { return inner_->snapshot(h, path); }
    SIZE textExtent(const orv::FontSpec& f, const char* t, int16_t n) override { return inner_->textExtent(f, t, n); }
    void caretChanged(const orv::CaretState& c) override { inner_->caretChanged(c); }
    void scrollBarChanged(HWND h, int16_t b, const orv::ScrollBarState& s) override {
        inner_->scrollBarChanged(h, b, s);
    }
    void waitStep(int32_t ms) override { inner_->waitStep(ms); }
    void watchesChanged() override { inner_->watchesChanged(); }
    void beep(UINT t) override { inner_->beep(t); }
    void showModal(int id, const orv::ModalRequest& r) override { inner_->showModal(id, r); }
    bool setClipboardText(const std::string& t) override { return inner_->setClipboardText(t); }
    bool clipboardText(std::string* t) override { return inner_->clipboardText(t); }

    long ops = 0;
    // kDiscarded: every operation is made and thrown away here. kDrawingOff: the
    // runtime knows that drawing is thrown away and leaves it out, as on the headless
    // backend with its display list off.
    enum Mode { kForward, kDiscarded, kDrawingOff } mode = kForward;

private:
    std::unique_ptr<orv::Backend> inner_;
};

TimingBackend* timing = nullptr;

std::unique_ptr<orv::Backend> makeQtBackend() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = "/tmp/orvane-bench-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    void* module = dlopen(ORV_QT_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto make = reinterpret_cast<orv::Backend* (*)()>(dlsym(module, "orvMakeQtBackend"));
    return make ? std::unique_ptr<orv::Backend>(make()) : nullptr;
}

// Windows do not survive a change of backend; the benchmark makes its own each time.
bool useBackend(const char* which, TimingBackend::Mode mode) {
    for (int pass = 0; pass < 2; ++pass) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
    std::unique_ptr<orv::Backend> inner = std::strcmp(which, "qt") == 0 ? makeQtBackend() : orv::makeHeadlessBackend();
    if (!inner) return false;
    auto wrapper = std::make_unique<TimingBackend>(std::move(inner));
    wrapper->mode = mode;
    timing = wrapper.get();
    orv::installBackend(std::move(wrapper));
    return true;
}

// Menus, coloured words, cursor positioning, erases, box lines and scrolling lines.
std::string bbsStream(size_t size) {
    static const char* const words[] = {"Files", "Messages", "Doors", "Chat", "[Y/n]", "Node", "sysop", "upload"};
    Rng r{0x2545F4914F6CDD1Dull};
    std::string s;
    while (s.size() < size) {
        switch (r.below(8)) {
        case 0:
            s += "\033[" + std::to_string(1 + r.below(25)) + ";" + std::to_string(1 + r.below(40)) + "H\033[K";
            break;
        case 1: s += "\033[1;" + std::to_string(30 + r.below(8)) + ";" + std::to_string(40 + r.below(8)) + "m"; break;
        case 2: s += "\xC9" + std::string(30, '\xCD') + "\xBB\r\n"; break;
        default:
            for (int w = 0; w < 8; ++w) s += std::string(words[r.below(8)]) + ' ';
            s += "\033[0m\r\n";
        }
    }
    return s;
}

// The rates of the runs without pixels, for the Qt run's ratios.
double discardedRate = 0, drawingOffRate = 0;

std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char block[65536];
        size_t got;
        while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
        std::fclose(f);
    }
    return bytes;
}

// Qt's count of the paints of runtime windows so far (0 before the module is loaded).
long qtPaints() {
    void* module = dlopen(ORV_QT_MODULE, RTLD_NOW | RTLD_NOLOAD);
    auto counters = module ? reinterpret_cast<void (*)(long*, long*)>(dlsym(module, "orvQtCounters")) : nullptr;
    long paints = 0;
    if (counters) counters(&paints, nullptr);
    if (module) dlclose(module);
    return paints;
}

// The picture the flood left, against the same screen painted again with every
// operation drawn at once (the caret taken away first: it blinks).
bool pictureAsDrawnAfresh(HWND top, HWND control) {
    SetFocus(top);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::string base = "/tmp/orvane-display-bench-" + std::to_string(getpid());
    if (!SaveWindowImage(control, (base + "-flood.png").c_str())) return false;
    void* module = dlopen(ORV_QT_MODULE, RTLD_NOW | RTLD_NOLOAD);
    auto immediate = module ? reinterpret_cast<void (*)(int)>(dlsym(module, "orvQtImmediateDrawing")) : nullptr;
    if (!immediate) return false;
    immediate(1);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
    bool saved = SaveWindowImage(control, (base + "-afresh.png").c_str());
    immediate(0);
    std::string flood = fileBytes(base + "-flood.png"), afresh = fileBytes(base + "-afresh.png");
    unlink((base + "-flood.png").c_str());
    unlink((base + "-afresh.png").c_str());
    return saved && !flood.empty() && flood == afresh;
}

void receiveIntoVisibleControl(benchmark::State& state, const char* which, TimingBackend::Mode mode) {
    if (!useBackend(which, mode)) {
        state.SkipWithError("backend not available");
        return;
    }
    static const std::string stream = bbsStream(kStreamBytes);
    HWND top = orvtest::makeHostWindow("OrvBenchTop", DefWindowProc, 100, 100);
    HWND control = CREATECOMMOBJECT(top);
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE);
    SETROWS(control, 25);
    SETSCROLLROWS(control, 500);
    CommObject* o = findCommObject(control);
    MoveWindow(top, 0, 0, static_cast<int16_t>(80 * o->view.charWidth + GetSystemMetrics(SM_CXVSCROLL)),
               static_cast<int16_t>(25 * o->view.charHeight), TRUE);
    SETEMULATION(control, 2);
    ShowWindow(control, SW_SHOW);
    SetFocus(control);

    size_t chunks = 0;
    timing->ops = 0;
    long paintsBefore = qtPaints();
    auto started = Clock::now();
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += kChunk) {
            size_t n = std::min(kChunk, stream.size() - at);
            emulationOutput(control, reinterpret_cast<const uint8_t*>(stream.data() + at), static_cast<int16_t>(n));
            if (++chunks % kChunksPerPump == 0) {
                MSG msg;
                while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            }
        }
    }
    auto elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["ops_per_chunk"] = static_cast<double>(timing->ops) / static_cast<double>(chunks);
    // Qt's paints of the window while the stream ran, per second: about one a frame.
    if (std::strcmp(which, "qt") == 0)
        state.counters["paints_per_s"] = static_cast<double>(qtPaints() - paintsBefore) / elapsed;
    double rate = static_cast<double>(state.iterations() * stream.size()) / elapsed;
    if (mode == TimingBackend::kDiscarded) discardedRate = rate;
    if (mode == TimingBackend::kDrawingOff) drawingOffRate = rate;
    if (std::strcmp(which, "qt") == 0) {
        if (discardedRate > 0) state.counters["of_ops_discarded"] = rate / discardedRate;
        if (drawingOffRate > 0) state.counters["of_drawing_off"] = rate / drawingOffRate;
        if (!pictureAsDrawnAfresh(top, control))
            state.SkipWithError("the final picture differs from the screen drawn afresh");
    }
    DestroyWindow(top);
}

void BM_VisibleControlDrawingOff(benchmark::State& state) {
    receiveIntoVisibleControl(state, "headless", TimingBackend::kDrawingOff);
}
void BM_VisibleControlOpsDiscarded(benchmark::State& state) {
    receiveIntoVisibleControl(state, "headless", TimingBackend::kDiscarded);
}
void BM_VisibleControlQt(benchmark::State& state) { receiveIntoVisibleControl(state, "qt", TimingBackend::kForward); }

// Headless first: the Qt backend stays once it is loaded.
BENCHMARK(BM_VisibleControlDrawingOff)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleControlOpsDiscarded)->MinTime(1.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisibleControlQt)->MinTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

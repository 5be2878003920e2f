// Random byte streams through one emulation, split into random blocks, on a control
// of random size and scroll-back, switching to another emulation now and then. After
// every block the cursor is on the screen and the escape buffer holds less than 20
// bytes; every reply the far side of the port received has one of the three forms of
// the status report, a position within the screen. The sanitizers catch any access
// outside the arrays.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/library_internal.h"
#include "fuzz_control.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/scripted_device.h"
#include "terminal/emulation.h"

using orvobj::CommObject, orvobj::emulationOutput, orvobj::findCommObject;
using orvobj::kEscapeBufferSize;

#ifndef FUZZ_EMULATION
#error "FUZZ_EMULATION names the emulation under test"
#endif

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

constexpr int16_t kPort = 9;

// Length of the position report at the start of r within a screen of the given size,
// or 0 when r does not start with one.
size_t positionReportLength(const std::string& r, const CommObject* o) {
    int row = 0, column = 0, used = 0;
    if (std::sscanf(r.c_str(), "\033[%d;%dR%n", &row, &column, &used) != 2) return 0;
    std::string canonical = "\033[" + std::to_string(row) + ";" + std::to_string(column) + "R";
    if (r.compare(0, canonical.size(), canonical) != 0) return 0;
    if (row < 1 || row > o->screen.rows || column < 1 || column > o->screen.columns) return 0;
    return canonical.size();
}

// Every byte sent is part of a reply of a known form; the device starts afresh.
void checkReplies(orv::commscript::Device* device, const CommObject* o) {
    std::string& sent = device->sent;
    while (!sent.empty()) {
        size_t n = 0;
        if (sent.rfind("\033[0n", 0) == 0) n = 4;
        else if (sent.rfind("\033[1;2;c", 0) == 0) n = 7;
        else n = positionReportLength(sent, o);
        if (n == 0) fail("reply of an unknown form");
        sent.erase(0, n);
    }
}

void checkInvariants(HWND control, orv::commscript::Device* device) {
    CommObject* o = findCommObject(control);
    if (!o) fail("the control went away");
    if (!o->port.portOpen) fail("the port closed");
    checkReplies(device, o);
    if (o->screen.cursorRow < 0 || o->screen.cursorRow >= o->screen.rows) fail("cursor row off the screen");
    if (o->screen.cursorColumn < 0 || o->screen.cursorColumn >= o->screen.columns) fail("cursor column off the screen");
    if (o->terminal.escapeLength < 0 || o->terminal.escapeLength >= kEscapeBufferSize) fail("escape buffer overflow");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvfuzz::quietRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    orv::commscript::Device* device = nullptr;
    HWND control = orvfuzz::controlOnScriptedPort(kPort, &device);
    if (!control) fail("no control");
    SETCOLUMNS(control, in.ConsumeIntegralInRange<int16_t>(1, 132));
    SETROWS(control, in.ConsumeIntegralInRange<int16_t>(1, 60));
    SETSCROLLROWS(control, in.ConsumeIntegralInRange<int16_t>(0, 300));
    SETCOLOR(control, in.ConsumeIntegral<int16_t>());
    SETBACKSPACE(control, in.ConsumeBool());
    SETEMULATION(control, FUZZ_EMULATION);
    if (SETPORTOPEN(control, 1) != 1) fail("the scripted port did not open");
    while (in.remaining_bytes() > 0) {
        uint8_t op = in.ConsumeIntegral<uint8_t>();
        if (op < 8) {
            // Now and then another emulation (none included) takes the stream over.
            SETEMULATION(control, op < 5 ? op : FUZZ_EMULATION);
            continue;
        }
        std::string block = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 200));
        emulationOutput(control, reinterpret_cast<const uint8_t*>(block.data()), static_cast<int16_t>(block.size()));
        checkInvariants(control, device);
    }
    DestroyWindow(control);
    orv::commscript::removeAll();
    return 0;
}

// Random byte streams through emulation 5 (libvterm's parser and state on the
// control's grid), split into random blocks, on a control of random size and
// scroll-back; now and then the window is resized (the screen follows it), another
// emulation takes over for a while, a key is pressed or the port's size changes. After
// every block: the cursor is on the screen, libvterm's state agrees with the grid
// (size and cursor), nothing is left undrawn, and every answer sent starts as an
// escape sequence does. The sanitizers catch any access outside the arrays.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/library_internal.h"
#include "fuzz_control.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/scripted_device.h"
#include "terminal/emulation.h"
#include "terminal/xterm.h"

using orvobj::CommObject, orvobj::emulationOutput, orvobj::findCommObject;
using orvobj::xtermBrokenInvariant;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

constexpr int16_t kPort = 9;

// afterOutput: the emulation has just read (a resize through the exports reaches
// libvterm's state when it next reads).
void checkInvariants(HWND control, orv::commscript::Device* device, bool afterOutput) {
    CommObject* o = findCommObject(control);
    if (!o) fail("the control went away");
    if (o->screen.cursorRow < 0 || o->screen.cursorRow >= o->screen.rows) fail("cursor row off the screen");
    if (o->screen.cursorColumn < 0 || o->screen.cursorColumn >= o->screen.columns) fail("cursor column off the screen");
    if (afterOutput && o->terminal.emulation == 5)
        if (const char* broken = xtermBrokenInvariant(o)) fail(broken);
    // Answers and keys go out whole, each an escape sequence.
    if (!device->sent.empty() && device->sent[0] != '\033') fail("an answer of an unknown form");
    device->sent.clear();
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
    SETAUTOSIZE(control, 0);
    SETSCROLLROWS(control, in.ConsumeIntegralInRange<int16_t>(0, 300));
    SETEMULATION(control, 5);
    SETCOLUMNS(control, in.ConsumeIntegralInRange<int16_t>(1, 132));
    SETROWS(control, in.ConsumeIntegralInRange<int16_t>(1, 60));
    SETAUTOPROCESS(control, 3);
    if (SETPORTOPEN(control, 1) != 1) fail("the scripted port did not open");
    CommObject* o = findCommObject(control);
    while (in.remaining_bytes() > 0) {
        uint8_t op = in.ConsumeIntegral<uint8_t>();
        bool output = false;
        if (op < 4) {
            // The window changes size: the screen follows it.
            int16_t w = in.ConsumeIntegralInRange<int16_t>(1, 1200), h = in.ConsumeIntegralInRange<int16_t>(1, 900);
            MoveWindow(control, 0, 0, w, h, FALSE);
        } else if (op < 6) {
            // Another emulation for a while, on the same grid.
            SETEMULATION(control, op == 4 ? 2 : 5);
        } else if (op < 8) {
            SETROWS(control, in.ConsumeIntegralInRange<int16_t>(1, 60));
        } else if (op < 10) {
            static const WPARAM keys[] = {VK_UP, VK_HOME, VK_END, VK_INSERT, VK_DELETE, VK_PRIOR, VK_F1, VK_F1 + 11};
            SendMessage(control, WM_KEYDOWN, keys[in.ConsumeIntegralInRange<size_t>(0, 7)], 0);
        } else {
            std::string block = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 200));
            emulationOutput(control, reinterpret_cast<const uint8_t*>(block.data()),
                            static_cast<int16_t>(block.size()));
            output = !block.empty();  // an empty block reaches no emulation
        }
        if (findCommObject(control) != o) fail("the control went away");
        checkInvariants(control, device, output);
    }
    DestroyWindow(control);
    orv::commscript::removeAll();
    return 0;
}

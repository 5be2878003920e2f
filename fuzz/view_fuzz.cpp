// Random sequences of the selection and view operations on one control: screen and
// scroll-back sizes, selection offsets, scroll requests, clicks and drags, window
// sizes, emulation changes, printed text, and every reader of the grid. After each
// operation the view, the cursor and the selection lie in the grid and each reader
// stays inside the buffer it was given. The sanitizers catch any access outside the
// arrays.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "record/comm_object.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "fuzz_control.h"
#include "support/host_window.h"

using orvobj::CommObject, orvobj::findCommObject;

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void checkGrid(HWND control) {
    const CommObject* o = findCommObject(control);
    if (!o) fail("the control lost its record");
    if (o->view.topLine < -o->screen.scrollRows || o->view.topLine >= o->screen.rows) fail("top line outside the grid");
    if (o->view.leftColumn < 0 || o->view.leftColumn >= o->screen.columns) fail("left column outside the grid");
    if (o->screen.cursorRow < 0 || o->screen.cursorRow >= o->screen.rows || o->screen.cursorColumn < 0 ||
        o->screen.cursorColumn >= o->screen.columns)
        fail("cursor off the screen");
    if (o->selection.selStartRow < -o->screen.scrollRows || o->selection.selEndRow >= o->screen.rows ||
        o->selection.selStartRow > o->selection.selEndRow)
        fail("selection rows outside the grid");
    int32_t start = GETSELECTIONSTART(control), length = GETSELECTIONLENGTH(control);
    if (length < 0 || start + length > int32_t{o->screen.rows} * o->screen.columns) {
        std::fprintf(stderr, "start %d length %d rows %d columns %d scroll %d sel %d,%d-%d,%d\n", start, length,
                     o->screen.rows, o->screen.columns, o->screen.scrollRows, o->selection.selStartRow,
                     o->selection.selStartColumn, o->selection.selEndRow, o->selection.selEndColumn);
        fail("selection offsets outside the grid");
    }
}

// A reader given a buffer of `size` bytes writes a terminated text inside it.
void checkReader(HWND control, int32_t (*reader)(HWND, char*, int32_t), int32_t size) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x55');
    int32_t n = reader(control, buffer.data(), size);
    if (n < 0 || (size > 0 && n >= size)) fail("a reader returned more than its buffer holds");
    if (size > 0 && buffer[static_cast<size_t>(n)] != 0) fail("a reader left its text unterminated");
    if (buffer[static_cast<size_t>(size)] != '\x55') fail("a reader wrote past its buffer");
}

LPARAM point(FuzzedDataProvider& in) {
    auto x = in.ConsumeIntegral<int16_t>(), y = in.ConsumeIntegral<int16_t>();
    return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
}

void step(FuzzedDataProvider& in, HWND control) {
    switch (in.ConsumeIntegralInRange(0, 13)) {
    case 0: SETCOLUMNS(control, in.ConsumeIntegralInRange<int16_t>(-2, 400)); break;
    case 1: SETROWS(control, in.ConsumeIntegralInRange<int16_t>(-2, 120)); break;
    case 2: SETSCROLLROWS(control, in.ConsumeIntegralInRange<int16_t>(-2, 300)); break;
    case 3: SETSELECTIONSTART(control, in.ConsumeIntegral<int16_t>()); break;
    case 4: SETSELECTIONLENGTH(control, in.ConsumeIntegral<int16_t>()); break;
    case 5:
        SendMessage(control, in.ConsumeBool() ? WM_VSCROLL : WM_HSCROLL, in.ConsumeIntegralInRange(0, 8),
                    MAKELONG(static_cast<WORD>(in.ConsumeIntegral<int16_t>()), 0));
        break;
    case 6: {
        SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON | (in.ConsumeBool() ? MK_SHIFT : 0), point(in));
        if (in.ConsumeBool()) SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, point(in));
        SendMessage(control, WM_LBUTTONUP, 0, point(in));
        break;
    }
    case 7:
        MoveWindow(control, 0, 0, in.ConsumeIntegralInRange<int16_t>(0, 2000),
                   in.ConsumeIntegralInRange<int16_t>(0, 1200), TRUE);
        break;
    case 8: SETEMULATION(control, in.ConsumeIntegralInRange<int16_t>(0, 4)); break;
    case 9: {
        std::string text = in.ConsumeRandomLengthString(200);
        TERMINALPRINTSTRING(control, text.c_str());
        break;
    }
    case 10: checkReader(control, GETSELECTIONTEXT, in.ConsumeIntegralInRange(0, 70000)); break;
    case 11: checkReader(control, GETCONTENTS, in.ConsumeIntegralInRange(0, 70000)); break;
    case 12: checkReader(control, GETSCROLLCONTENTS, in.ConsumeIntegralInRange(0, 70000)); break;
    case 13:
        if (in.ConsumeBool()) COPYSELECTIONTOCLIPBOARD(control);
        else
            SendMessage(control, WM_SETFONT,
                        in.ConsumeBool() ? CreateTerminalFont(in.ConsumeIntegralInRange<int16_t>(1, 40)) : 0, FALSE);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvfuzz::quietRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    orvfuzz::quietRuntime();
    HWND top = orvtest::makeHostWindow("OrvaneViewFuzz", DefWindowProc, 800, 600);
    HWND control = CREATECOMMOBJECT(top);
    if (!control) fail("no control");
    SETAUTOSIZE(control, 0);
    SETEMULATION(control, 1);
    SETAUTOSCROLL(control, 1);
    ShowWindow(control, SW_SHOW);
    while (in.remaining_bytes() > 0) {
        step(in, control);
        checkGrid(control);
    }
    DestroyWindow(top);
    return 0;
}

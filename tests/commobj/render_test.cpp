// Drawing read back from the headless display list: colour filters, runs, the
// inversion of a held selection, the fills, and the view's scroll ranges and moves.
#include <algorithm>
#include <string>
#include <vector>

#include "orvplat/runtime_services.h"
#include "support/control_fixture.h"
#include "terminal/render.h"

using orvobj::UpdateScrollBars, orvobj::library, orvobj::paletteColor;

using orvtest::ControlTest;

namespace {

using orv::DrawOp;

std::vector<DrawOp> textOps(HWND control, int16_t y) {
    std::vector<DrawOp> out;
    for (const DrawOp& op : orv::headless::displayList(control))
        if (op.kind == DrawOp::Text && op.y == y) out.push_back(op);
    return out;
}

void repaintAll(HWND control) {
    orv::headless::clearDisplayList(control);
    InvalidateRect(control, nullptr, FALSE);
    UpdateWindow(control);
}

class RenderTest : public ControlTest {
protected:
    // The control at 0,0 with an outer size of width x height.
    void place(int16_t width, int16_t height) {
        SETAUTOSIZE(control, 0);
        SETEMULATION(control, 1);
        MoveWindow(control, 0, 0, width, height, FALSE);
    }
    void printAt(int16_t row, int16_t column, uint8_t attribute, const std::string& text) {
        SETCURSORROW(control, row);
        SETCURSORCOLUMN(control, column);
        SETCOLOR(control, attribute);
        tty(text);
        SETCOLOR(control, 7);
    }
};

TEST_F(RenderTest, ColourFiltersMapAttributesAsDrawn) {
    const struct {
        int16_t filter;
        uint8_t stored, drawn;
    } cases[] = {
        {0, 0x1E, 0x1E}, {0, 0x00, 0x00}, {1, 0x1E, 0x0F}, {1, 0x17, 0x0F}, {1, 0x70, 0xF0},
        {1, 0x44, 0xFF}, {1, 0x00, 0x00}, {1, 0x18, 0xF0}, {1, 0x21, 0xF0}, {1, 0x0A, 0x0F},
        {2, 0x1E, 0x7F}, {2, 0x07, 0x07}, {2, 0x0F, 0x0F}, {2, 0x70, 0x70}, {2, 0x00, 0x00},
        {2, 0x44, 0x77}, {2, 0xCC, 0xFF}, {2, 0x8F, 0x7F}, {2, 0x17, 0x70},
    };
    place(640, 384);
    for (const auto& c : cases) {
        printAt(0, 0, c.stored, "A");
        SETCOLORFILTER(control, c.filter);
        repaintAll(control);
        std::vector<DrawOp> ops = textOps(control, 0);
        ASSERT_FALSE(ops.empty()) << "filter " << c.filter << " attribute " << int(c.stored);
        EXPECT_EQ(ops[0].text[0], 'A') << "filter " << c.filter << " attribute " << int(c.stored);
        EXPECT_EQ(ops[0].fg, paletteColor(c.drawn & 0x0F)) << "filter " << c.filter << " attribute " << int(c.stored);
        EXPECT_EQ(ops[0].bg, paletteColor(c.drawn >> 4)) << "filter " << c.filter << " attribute " << int(c.stored);
    }
}

// One text call per stretch of equal attribute, placed by text extents: the system
// font is proportional, so the runs' x positions come from the widths of i, l, m, w.
TEST_F(RenderTest, RowsAreDrawnInRunsPlacedByExtents) {
    place(640, 384);
    printAt(0, 0, 0x07, "il");
    printAt(0, 2, 0x1E, "mw");
    printAt(0, 4, 0x07, "e");
    printAt(0, 79, 0x07, "Z");
    repaintAll(control);
    std::vector<DrawOp> ops = textOps(control, 0);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].text, "il");
    EXPECT_EQ(ops[0].x, 0);
    EXPECT_EQ(ops[1].text, "mw");
    EXPECT_EQ(ops[1].x, 8) << "i and l are half a cell wide";
    EXPECT_EQ(ops[1].fg, paletteColor(0x0E));
    EXPECT_EQ(ops[1].bg, paletteColor(0x01));
    EXPECT_EQ(ops[2].x, 32) << "m and w are a cell and a half wide";
    ASSERT_EQ(ops[2].text.size(), 76u) << "the last run reaches the last column";
    EXPECT_EQ(ops[2].text.front(), 'e');
    EXPECT_EQ(ops[2].text.back(), 'Z') << "a character in the last column is shown";
    for (const DrawOp& op : ops) {
        EXPECT_TRUE(op.opaque);
        EXPECT_EQ(op.rect.top, 0);
        EXPECT_EQ(op.rect.bottom, obj->view.charHeight);
        EXPECT_EQ(op.rect.left, op.x);
    }
}

// A window wider and taller than the screen: each row's background continues to the
// right edge, and below the last row everything is black.
TEST_F(RenderTest, FillsRightOfEachRowAndBlackBelowTheLastRow) {
    place(700, 424);
    ASSERT_EQ(obj->view.fullRows, 24);
    std::string full(80, 'x');
    printAt(1, 0, 0x4E, full);
    repaintAll(control);
    std::vector<DrawOp> fills;
    for (const DrawOp& op : orv::headless::displayList(control))
        if (op.kind == DrawOp::Fill) fills.push_back(op);
    auto fillAt = [&](int16_t top) -> const DrawOp* {
        for (const DrawOp& op : fills)
            if (op.rect.top == top) return &op;
        return nullptr;
    };
    const DrawOp* right = fillAt(16);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->rect.left, 640);
    EXPECT_EQ(right->rect.right, 700);
    EXPECT_EQ(right->bg, paletteColor(4)) << "the background of the row's last run";
    const DrawOp* below = fillAt(384);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->rect.left, 0);
    EXPECT_EQ(below->rect.right, 700);
    EXPECT_EQ(below->rect.bottom, 424);
    EXPECT_EQ(below->bg, RGB(0, 0, 0));
}

TEST_F(RenderTest, HeldSelectionIsDrawnInvertedUntilRedrawnAfterRelease) {
    place(640, 384);
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE);
    printAt(0, 0, 0x07, "hello world");
    SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(0, 4));
    orv::headless::clearDisplayList(control);
    SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(5 * 8, 4));
    std::vector<DrawOp> ops = textOps(control, 0);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].text, "hello");
    EXPECT_EQ(ops[0].fg, paletteColor(8)) << "0x07 inverted is 0xF8, dark grey on white";
    EXPECT_EQ(ops[0].bg, paletteColor(15));
    EXPECT_EQ(ops[1].fg, paletteColor(7));

    orv::headless::clearDisplayList(control);
    SendMessage(control, WM_LBUTTONUP, 0, MAKELONG(5 * 8, 4));
    EXPECT_TRUE(orv::headless::displayList(control).empty()) << "the release repaints nothing";
    repaintAll(control);
    ops = textOps(control, 0);
    ASSERT_EQ(ops.size(), 1u) << "the selection stays but is drawn in normal colours";
    EXPECT_EQ(GETSELECTIONLENGTH(control), 5);
}

TEST_F(RenderTest, ScreenThatFitsShowsNoScrollBars) {
    place(640, 384);
    int16_t lo = 1, hi = 1;
    GetScrollRange(control, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    GetScrollRange(control, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(obj->view.topLine, 0);
    EXPECT_EQ(obj->view.fullRows, 24);
    EXPECT_EQ(obj->view.fullColumns, 80);
    RECT client{};
    GetClientRect(control, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 384);
}

TEST_F(RenderTest, ScrollBackRangeAndTopShowsTheOldestLine) {
    place(640, 384);
    SETSCROLLROWS(control, 100);
    for (int i = 0; i < 150; ++i) tty("line " + std::to_string(i) + "\r\n");
    // Both bars take their room: 23 full rows, 78 full columns.
    EXPECT_EQ(obj->view.fullRows, 23);
    EXPECT_EQ(obj->view.fullColumns, 78);
    int16_t lo = 0, hi = 0;
    GetScrollRange(control, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, -100);
    EXPECT_EQ(hi, obj->screen.rows - obj->view.fullRows);
    GetScrollRange(control, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 2);

    orv::headless::clearDisplayList(control);
    SendMessage(control, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(obj->view.topLine, -100);
    EXPECT_EQ(GetScrollPos(control, SB_VERT), -100);
    std::vector<DrawOp> top = textOps(control, 0);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0].text.substr(0, 7), "line 27") << "150 lines: 127..149 on the screen, 27..126 in the scroll-back";
    EXPECT_EQ(row(-100), "line 27");
}

TEST_F(RenderTest, VerticalRequestsMoveByWholeWindows) {
    place(640, 336);  // 20 full rows once the horizontal bar takes its room
    SETSCROLLROWS(control, 100);
    ASSERT_EQ(obj->view.fullRows, 20);
    const struct {
        int16_t from;
        WPARAM request;
        int16_t thumb, expected;
    } cases[] = {
        {-10, SB_PAGEUP, 0, -30},
        {-10, SB_LINEUP, 0, -30},
        {-90, SB_PAGEUP, 0, -100},
        {-100, SB_LINEUP, 0, -100},
        {-10, SB_PAGEDOWN, 0, 4},
        {-50, SB_LINEDOWN, 0, -30},
        {4, SB_LINEDOWN, 0, 4},
        {-10, SB_TOP, 0, -100},
        {-10, SB_BOTTOM, 0, 4},
        {-10, SB_THUMBTRACK, -60, -10},
        {-10, SB_THUMBPOSITION, -60, -60},
        {-10, SB_THUMBPOSITION, 90, 4},
        {-10, SB_ENDSCROLL, 0, -10},
    };
    for (const auto& c : cases) {
        SendMessage(control, WM_VSCROLL, SB_THUMBPOSITION, MAKELONG(static_cast<WORD>(c.from), 0));
        ASSERT_EQ(obj->view.topLine, c.from);
        orv::headless::clearDisplayList(control);
        SendMessage(control, WM_VSCROLL, c.request, MAKELONG(static_cast<WORD>(c.thumb), 0));
        EXPECT_EQ(obj->view.topLine, c.expected) << "from " << c.from << " request " << c.request;
        EXPECT_EQ(GetScrollPos(control, SB_VERT), c.expected) << "from " << c.from << " request " << c.request;
        int scrolls = 0;
        for (const DrawOp& op : orv::headless::displayList(control))
            if (op.kind == DrawOp::Scroll) {
                ++scrolls;
                EXPECT_EQ(op.dy, obj->view.charHeight * (c.from - c.expected))
                    << "from " << c.from << " request " << c.request;
            }
        EXPECT_EQ(scrolls, c.from == c.expected ? 0 : 1) << "from " << c.from << " request " << c.request;
    }
}

TEST_F(RenderTest, HorizontalRequestsMoveByColumnsAndPages) {
    place(400, 384);  // (400 - 16) / 8 = 48 full columns, so the range is 0..32
    ASSERT_EQ(obj->view.fullColumns, 48);
    const struct {
        int16_t from;
        WPARAM request;
        int16_t thumb, expected;
    } cases[] = {
        {0, SB_LINERIGHT, 0, 1},        {32, SB_LINERIGHT, 0, 32},   {5, SB_LINELEFT, 0, 4},
        {0, SB_LINELEFT, 0, 0},         {0, SB_PAGERIGHT, 0, 32},    {40 - 8, SB_PAGELEFT, 0, 0},
        {10, SB_THUMBPOSITION, 20, 20}, {10, SB_THUMBTRACK, 20, 10}, {10, SB_LEFT, 0, 0},
        {10, SB_RIGHT, 0, 32},
    };
    for (const auto& c : cases) {
        SendMessage(control, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(static_cast<WORD>(c.from), 0));
        ASSERT_EQ(obj->view.leftColumn, c.from);
        orv::headless::clearDisplayList(control);
        SendMessage(control, WM_HSCROLL, c.request, MAKELONG(static_cast<WORD>(c.thumb), 0));
        EXPECT_EQ(obj->view.leftColumn, c.expected) << "from " << c.from << " request " << c.request;
        EXPECT_EQ(GetScrollPos(control, SB_HORZ), c.expected) << "from " << c.from << " request " << c.request;
        for (const DrawOp& op : orv::headless::displayList(control)) {
            if (op.kind != DrawOp::Scroll) continue;
            EXPECT_EQ(op.dx, obj->view.charWidth * (c.from - c.expected))
                << "from " << c.from << " request " << c.request;
        }
    }
    // The drawing starts left of the window by the hidden columns.
    SendMessage(control, WM_HSCROLL, SB_THUMBPOSITION, MAKELONG(3, 0));
    repaintAll(control);
    EXPECT_EQ(textOps(control, 0).front().x, -3 * obj->view.charWidth);
}

// A separate scroll bar control shows the vertical position; its requests reach the
// bar's parent, which hands them to the control.
LRESULT forwardingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_VSCROLL || message == WM_HSCROLL) {
        HWND control = static_cast<HWND>(GetWindowLong(hwnd, 0));
        return SendMessage(control, message, wParam, lParam & 0xFFFF);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(RenderTest, SeparateScrollBarControlShowsThePosition) {
    WNDCLASS wc;
    wc.lpfnWndProc = forwardingParentProc;
    wc.lpszClassName = "OrvTestForwarder";
    wc.cbWndExtra = 4;
    if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
    HWND parent = CreateWindow("OrvTestForwarder", "", WS_VISIBLE, 0, 0, 700, 400, 0, 0, 0, nullptr);
    HWND bar = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 680, 0, 16, 400, parent, 0, 0, nullptr);
    ASSERT_NE(bar, 0);
    place(640, 384);
    SetWindowLong(parent, 0, control);
    SETVSCROLLBAR(control, bar, 0);
    SETSCROLLROWS(control, 50);
    int16_t lo = 0, hi = 0;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, -50);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    GetScrollRange(control, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0) << "the control's own bar stays hidden";
    EXPECT_EQ(hi, 0);

    orv::scrollRequest(bar, SB_CTL, SB_PAGEUP, 0);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(obj->view.topLine, -obj->view.fullRows);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), -obj->view.fullRows);

    SETVSCROLLBAR(control, 0, 0);
    UpdateScrollBars(obj);
    GetScrollRange(control, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, -50) << "back on the control's own bar";
    DestroyWindow(parent);
}

TEST_F(RenderTest, EmulationChangesSizeAndNumber) {
    // A new control is icon-sized; an emulation sizes it to 840 x 840, then to the
    // parent's client area at 0,0.
    RECT parentClient{};
    GetClientRect(top, &parentClient);
    EXPECT_EQ(SETEMULATION(control, 2), 2);
    RECT r{};
    GetWindowRect(control, &r);
    EXPECT_EQ(r.right - r.left, parentClient.right);
    EXPECT_EQ(r.bottom - r.top, parentClient.bottom);
    EXPECT_EQ(r.left, 0);
    tty("abc");
    SETEMULATION(control, 3);
    EXPECT_EQ(GETEMULATION(control), 3);
    EXPECT_EQ(row(0), "abc") << "nothing is reset";
    SETEMULATION(control, 0);
    GetWindowRect(control, &r);
    EXPECT_EQ(r.right - r.left, library().iconModeSize.cx);
    int16_t lo = 1, hi = 1;
    GetScrollRange(control, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 0);
}

}  // namespace

namespace {

// A screen wider than 16-bit pixels reach: the row's start lies 63 360 pixels left of
// the window when scrolled to its right end, which wrapped to a positive x.
TEST_F(RenderTest, WideScreenScrolledRightDrawsWhereItShows) {
    place(640, 200);
    SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE);
    ASSERT_EQ(obj->view.charWidth, 8);
    ASSERT_EQ(SETROWS(control, 4), 1);
    ASSERT_EQ(SETCOLUMNS(control, 8000), 1);
    printAt(0, 7990, 7, "END");
    SendMessage(control, WM_HSCROLL, SB_RIGHT, 0);
    ASSERT_EQ(GetScrollPos(control, SB_HORZ), 8000 - 80);
    repaintAll(control);
    int drawnAt = -1;
    for (const DrawOp& op : textOps(control, 0)) {
        size_t at = op.text.find("END");
        if (at != std::string::npos) drawnAt = op.x + static_cast<int>(at) * 8;
        EXPECT_LT(op.x, 640) << "nothing is drawn right of the window";
        EXPECT_GT(op.x + static_cast<int>(op.text.size()) * 8, 0) << "nor wholly left of it";
    }
    EXPECT_EQ(drawnAt, (7990 - 7920) * 8);
    // The caret after the text, and back at the row's start after scrolling left.
    SetFocus(control);
    SETCURSORCOLUMN(control, 7993);
    POINT caret{};
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, (7993 - 7920) * 8);
    SendMessage(control, WM_HSCROLL, SB_LEFT, 0);
    repaintAll(control);
    std::vector<DrawOp> ops = textOps(control, 0);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().x, 0);
}

}  // namespace

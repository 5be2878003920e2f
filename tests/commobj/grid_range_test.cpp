// Selections and views that would reach outside the grid: offsets far past the last
// row, a window shorter than one text row, a view left in the scroll-back while the
// emulation is off. Every reader afterwards stays inside the screen and scroll-back.
#include <string>

#include "support/control_fixture.h"

using orvtest::ControlTest;

namespace {

class GridRangeTest : public ControlTest {
protected:
    void click(int16_t x, int16_t y) {
        LPARAM at = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
        SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(control, WM_LBUTTONUP, 0, at);
    }
    std::string selectionText(int32_t size) {
        std::string s(static_cast<size_t>(size) + 1, '\0');
        s.resize(static_cast<size_t>(GETSELECTIONTEXT(control, s.data(), size)));
        return s;
    }
    // The selection's start and end lie in the screen or the scroll-back.
    void expectSelectionInGrid(const std::string& what) {
        int32_t cells = int32_t{GETCOLUMNS(control)} * GETROWS(control);
        int32_t start = GETSELECTIONSTART(control), length = GETSELECTIONLENGTH(control);
        EXPECT_GE(start, -int32_t{GETSCROLLROWS(control)} * GETCOLUMNS(control)) << what;
        EXPECT_LE(start + length, cells) << what;
        EXPECT_GE(length, 0) << what;
    }
};

// An end offset beyond the last row used to be narrowed to a 16-bit row first, which
// wrapped it into the scroll-back and past the range check.
TEST_F(GridRangeTest, SelectionLengthPastTheLastRowIsRefused) {
    useTty();
    const struct {
        const char* what;
        int16_t columns, scrollRows, start, length, result;
    } cases[] = {
        {"one column, end wraps to a negative row", 1, 0, 23, 32767, -1},
        {"one column with scroll-back", 1, 10, 23, 32767, -1},
        {"one column, end on the last cell", 1, 0, 0, 23, 0},
        {"one column, one past the last cell", 1, 0, 0, 24, -1},
        {"wide rows, end far past", 80, 10, 100, 32767, -1},
        {"wide rows, end on the last cell", 80, 10, 0, 1919, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SETCOLUMNS(control, c.columns), 1) << c.what;
        ASSERT_EQ(SETSCROLLROWS(control, c.scrollRows), 0) << c.what;
        ASSERT_EQ(SETSELECTIONSTART(control, c.start), 0) << c.what;
        EXPECT_EQ(SETSELECTIONLENGTH(control, c.length), c.result) << c.what;
        EXPECT_EQ(GETSELECTIONSTART(control), c.start) << c.what;
        EXPECT_EQ(GETSELECTIONLENGTH(control), c.result == 0 ? c.length : 0)
            << c.what << ": a refused end changes nothing";
        expectSelectionInGrid(c.what);
        EXPECT_LE(selectionText(100).size(), 99u) << c.what;
    }
}

// A control shorter than one text row scrolled to the bottom: the view's last top
// line is the last row, not one past it.
TEST_F(GridRangeTest, WindowShorterThanARowScrollsToTheLastRowAtMost) {
    SETAUTOSIZE(control, 0);
    SETEMULATION(control, 1);
    SETSCROLLROWS(control, 20);
    MoveWindow(control, 0, 0, 640, static_cast<int16_t>(obj->view.charHeight / 2), FALSE);
    for (WPARAM request : {WPARAM{SB_BOTTOM}, WPARAM{SB_PAGEDOWN}, WPARAM{SB_LINEDOWN}}) {
        SendMessage(control, WM_VSCROLL, request, 0);
        EXPECT_LT(GetScrollPos(control, SB_VERT), GETROWS(control)) << "request " << request;
        int16_t lo = 0, hi = 0;
        GetScrollRange(control, SB_VERT, &lo, &hi);
        EXPECT_LT(hi, GETROWS(control));
        click(4, 2);
        expectSelectionInGrid("click after request " + std::to_string(request));
    }
    // The cursor followed into a window with no whole row stays on the grid too.
    SETAUTOSCROLL(control, 1);
    tty("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    EXPECT_LT(GetScrollPos(control, SB_VERT), GETROWS(control));
    click(4, 2);
    expectSelectionInGrid("click after following the cursor");
}

// The view left at the top of a scroll-back that is then removed while no emulation
// runs: the hit test divided by the missing scroll-back's size.
TEST_F(GridRangeTest, ViewLeftInTheScrollBackComesBackWhenItGoes) {
    useTty();
    SETSCROLLROWS(control, 100);
    SendMessage(control, WM_VSCROLL, SB_TOP, 0);
    ASSERT_EQ(GetScrollPos(control, SB_VERT), -100);
    SETEMULATION(control, 0);
    SETSCROLLROWS(control, 0);
    click(4, 4);
    expectSelectionInGrid("click with emulation 0");
    EXPECT_EQ(GETSELECTIONTEXT(control, nullptr, 0), 0);
    SETEMULATION(control, 1);
    click(4, 4);
    expectSelectionInGrid("click after the emulation returned");
    EXPECT_GE(GetScrollPos(control, SB_VERT), 0);
}

// A selection pushed past the oldest scroll-back line has its rows held there and
// keeps its columns; only a start that would then lie after the end takes the end
// along (an empty selection at the start). Three rows of text, a scroll-back of two,
// line feeds at the bottom row.
TEST_F(GridRangeTest, SelectionHeldAtTheOldestLineKeepsItsColumns) {
    const struct {
        const char* what;
        int16_t start, length, lineFeeds;
        const char* text;
        int32_t startAfter, lengthAfter;
    } cases[] = {
        {"both rows in the scroll-back", 5, 80, 2, " line\r\nsecon\r\n", -155, 80},
        {"start held on the end's cell: empty there", 5, 80, 3, "\r\n", -155, 0},
        {"start held, its column kept", 5, 158, 3, "d line\r\nthi\r\n", -155, 78},
        {"start held after the end: the end takes its cell", 7, 76, 3, "\r\n", -153, 0},
        {"the whole selection scrolled away", 5, 80, 5, "\r\n", -155, 0},
    };
    for (const auto& c : cases) {
        useTty();
        SETSCROLLROWS(control, 2);
        SETCURSORROW(control, 0);
        tty("first line\r\nsecond line\r\nthird line");
        ASSERT_EQ(SETSELECTIONSTART(control, c.start), 0) << c.what;
        ASSERT_EQ(SETSELECTIONLENGTH(control, c.length), 0) << c.what;
        SETCURSORROW(control, 23);
        tty(std::string(static_cast<size_t>(c.lineFeeds), '\n'));
        EXPECT_EQ(selectionText(100), c.text) << c.what;
        EXPECT_EQ(GETSELECTIONSTART(control), c.startAfter) << c.what;
        EXPECT_EQ(GETSELECTIONLENGTH(control), c.lengthAfter) << c.what;
        expectSelectionInGrid(c.what);
    }
}

}  // namespace

// The runtime on the headless backend: windows, the queue, timers, painting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvplat/headless.h"
#include "orvplat/win.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;
LRESULT createResult = 0;

LRESULT recordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{hwnd, message, wParam, lParam});
    if (message == WM_CREATE) return createResult;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(true, 1000);
        seen.clear();
        createResult = 0;
        WNDCLASS wc;
        wc.lpfnWndProc = recordProc;
        wc.cbWndExtra = 6;
        wc.lpszClassName = "RecordingWindow";
        if (!GetClassInfo(0, wc.lpszClassName, nullptr)) {
            ASSERT_TRUE(RegisterClass(&wc));
        }
    }
    void TearDown() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(false);
    }
    HWND make(HWND parent = 0, LONG style = WS_OVERLAPPEDWINDOW, int16_t w = 200, int16_t h = 100) {
        return CreateWindow("RecordingWindow", "w", style | (parent ? WS_CHILD : 0), 0, 0, w, h, parent, 5, 1, nullptr);
    }
    std::vector<UINT> messagesOf(HWND hwnd) const {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            if (s.hwnd == hwnd) out.push_back(s.message);
        return out;
    }
    // Pumps until the queue is empty, returning the messages dispatched.
    std::vector<UINT> pump() {
        std::vector<UINT> out;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            out.push_back(m.message);
            DispatchMessage(&m);
        }
        return out;
    }
};

TEST_F(RuntimeTest, CreationFailsWhenCreateAnswersMinusOne) {
    createResult = -1;
    EXPECT_EQ(make(), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(seen.back().hwnd));
    EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 1, 1, 0, 0, 1, nullptr), 0);
    EXPECT_EQ(CreateWindow("RecordingWindow", "", WS_CHILD, 0, 0, 1, 1, 0, 0, 1, nullptr), 0)
        << "a child needs a parent";
}

TEST_F(RuntimeTest, DestroyReachesChildrenAndRetiresHandles) {
    HWND parent = make();
    HWND child = make(parent);
    HWND grandchild = make(child);
    EXPECT_EQ(GetParent(grandchild), child);
    EXPECT_EQ(GetDlgCtrlID(child), 5);
    seen.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<HWND> destroyed;
    for (const Seen& s : seen)
        if (s.message == WM_DESTROY) destroyed.push_back(s.hwnd);
    EXPECT_EQ(destroyed, (std::vector<HWND>{parent, child, grandchild}));
    for (HWND h : {parent, child, grandchild}) EXPECT_FALSE(IsWindow(h));
    HWND next = make();
    EXPECT_NE(next, parent) << "a stale handle must not name the next window at once";
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(RuntimeTest, ExtraBytesAndStyles) {
    HWND w = make();
    EXPECT_EQ(GetWindowLong(w, 0), 0);
    EXPECT_EQ(SetWindowLong(w, 2, 0x12345678), 0);
    EXPECT_EQ(GetWindowLong(w, 2), 0x12345678);
    EXPECT_EQ(GetWindowWord(w, 2), 0x5678);
    EXPECT_EQ(SetWindowLong(w, 3, 1), 0) << "past the 6 extra bytes";
    EXPECT_EQ(GetWindowLong(w, 3), 0);
    EXPECT_EQ(GetWindowLong(w, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
}

TEST_F(RuntimeTest, MovingSendsSizeWithTheClientSize) {
    HWND w = make(0, WS_OVERLAPPEDWINDOW | WS_VSCROLL);
    seen.clear();
    MoveWindow(w, 10, 10, 300, 150, TRUE);
    ASSERT_EQ(messagesOf(w), (std::vector<UINT>{WM_SIZE}));
    EXPECT_EQ(LOWORD(seen[0].lParam), 300);
    EXPECT_EQ(HIWORD(seen[0].lParam), 150);
    // A visible vertical bar narrows the client area.
    SetScrollRange(w, SB_VERT, 0, 10, FALSE);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 300 - GetSystemMetrics(SM_CXVSCROLL));
    seen.clear();
    SetWindowPos(w, 0, 50, 50, 0, 0, SWP_NOSIZE);
    EXPECT_TRUE(messagesOf(w).empty()) << "moving without resizing sends no WM_SIZE";
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.right, 350);
}

TEST_F(RuntimeTest, QueueOrderIsPostedThenPaintThenTimer) {
    HWND w = make();
    pump();
    SetTimer(w, 3, 10, nullptr);
    orv::headless::advanceClock(20);
    InvalidateRect(w, nullptr, FALSE);
    PostMessage(w, WM_USER + 1, 0, 0);
    PostMessage(w, WM_USER + 2, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, w, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_USER + 1) << "a peek without removal leaves it";
    EXPECT_EQ(pump(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
    PostMessage(w, WM_USER + 3, 0, 0);
    PostMessage(0, WM_USER + 4, 0, 0);
    EXPECT_FALSE(PeekMessage(&m, w, WM_USER + 4, WM_USER + 4, PM_REMOVE)) << "filtered by window";
    EXPECT_TRUE(PeekMessage(&m, 0, WM_USER + 4, WM_USER + 4, PM_REMOVE)) << "filtered by range";
    EXPECT_EQ(pump(), (std::vector<UINT>{WM_USER + 3}));
}

TEST_F(RuntimeTest, VirtualClockJumpsToTimersAndWraps) {
    orv::headless::useVirtualClock(true, 0xFFFFFFF0u);
    HWND w = make();
    pump();
    DWORD start = GetTickCount();
    ASSERT_GT(start, 0xFFFFFF00u);
    SetTimer(w, 1, 100, nullptr);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(GetTickCount(), start + 100u);
    EXPECT_LT(GetTickCount(), 200u) << "time wrapped past zero";
    // A late timer gives one message, not one per missed period.
    orv::headless::advanceClock(1000);
    std::vector<UINT> got = pump();
    EXPECT_EQ(std::count(got.begin(), got.end(), WM_TIMER), 1);
    EXPECT_TRUE(KillTimer(w, 1));
    EXPECT_FALSE(KillTimer(w, 1));
    PostQuitMessage(3);
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.wParam, 3);
}

// A procedure that runs a loop of its own while handling a message, to depth 3.
int depthReached = 0;
LRESULT nestingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER) {
        depthReached = std::max<int>(depthReached, wParam);
        if (wParam < 3) PostMessage(hwnd, WM_USER, static_cast<WPARAM>(wParam + 1), 0);
        DWORD deadline = GetTickCount() + 50;
        MSG m;
        while (static_cast<int32_t>(GetTickCount() - deadline) < 0)
            if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(RuntimeTest, NestedLoopsRunToAnyDepth) {
    WNDCLASS wc;
    wc.lpfnWndProc = nestingProc;
    wc.lpszClassName = "Nesting";
    RegisterClass(&wc);
    HWND w = CreateWindow("Nesting", "", 0, 0, 0, 10, 10, 0, 0, 1, nullptr);
    depthReached = 0;
    PostMessage(w, WM_USER, 1, 0);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    DispatchMessage(&m);
    EXPECT_EQ(depthReached, 3);
}

TEST_F(RuntimeTest, ScrollWindowInvalidatesTheUncoveredStrip) {
    HWND w = make(0, WS_OVERLAPPEDWINDOW, 200, 100);
    pump();
    ScrollWindow(w, 0, -16, nullptr, nullptr);
    RECT r;
    ASSERT_TRUE(GetUpdateRect(w, &r, FALSE));
    EXPECT_EQ(r.top, 84);
    EXPECT_EQ(r.bottom, 100);
    const auto& ops = orv::headless::displayList(w);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().kind, orv::DrawOp::Scroll);
    seen.clear();
    UpdateWindow(w);
    EXPECT_EQ(messagesOf(w), (std::vector<UINT>{WM_PAINT}));
    EXPECT_FALSE(GetUpdateRect(w, &r, FALSE));
}

// Drawing that nobody keeps may be left out: the headless backend says so once its
// display list is off; outside the client area nothing shows either.
TEST_F(RuntimeTest, RectVisibleFollowsTheClientAreaAndTheDisplayList) {
    HWND w = make(0, WS_OVERLAPPEDWINDOW, 200, 100);
    HDC dc = GetDC(w);
    const struct {
        const char* name;
        RECT rect;
        bool recording;
        BOOL visible;
    } cases[] = {
        {"inside, recorded", RECT{10, 10, 20, 20}, true, TRUE},
        {"partly outside, recorded", RECT{190, 90, 300, 300}, true, TRUE},
        {"wholly outside", RECT{200, 0, 300, 50}, true, FALSE},
        {"empty", RECT{10, 10, 10, 20}, true, FALSE},
        {"inside, not recorded", RECT{10, 10, 20, 20}, false, FALSE},
    };
    for (const auto& c : cases) {
        orv::headless::setRecording(c.recording);
        EXPECT_EQ(RectVisible(dc, &c.rect), c.visible) << c.name;
    }
    orv::headless::setRecording(true);
    EXPECT_FALSE(RectVisible(0, &cases[0].rect));
    ReleaseDC(w, dc);
}

TEST_F(RuntimeTest, SubclassingChainsToTheOldProcedure) {
    HWND w = make();
    static WNDPROC old;
    static int filtered;
    filtered = 0;
    old = SetWindowProc(w, [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 9) return ++filtered;
        return CallWindowProc(old, h, m, wp, lp);
    });
    EXPECT_EQ(old, recordProc);
    seen.clear();
    EXPECT_EQ(SendMessage(w, WM_USER + 9, 0, 0), 1);
    SendMessage(w, WM_USER + 8, 0, 0);
    EXPECT_EQ(messagesOf(w), (std::vector<UINT>{WM_USER + 8}));
}

TEST_F(RuntimeTest, RegisteredMessagesAndBoxes) {
    UINT a = RegisterWindowMessage("TovTransfer");
    EXPECT_EQ(RegisterWindowMessage("tovtransfer"), a);
    EXPECT_NE(RegisterWindowMessage("Other"), a);
    EXPECT_GE(a, REGISTERED_MESSAGE_FIRST);
    EXPECT_EQ(RegisterWindowMessage(""), 0);

    EXPECT_EQ(MessageBox(0, "Sure?", "Question", MB_YESNO), IDYES);
    orv::headless::setResponder(
        [](const orv::headless::BoxRecord& b) -> int16_t { return b.type == MB_OKCANCEL ? IDCANCEL : IDOK; });
    EXPECT_EQ(MessageBox(0, "Not enough Memory", "Error", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(orv::headless::messageBoxes().size(), 2u);
    EXPECT_EQ(orv::headless::messageBoxes()[1].text, "Not enough Memory");
    EXPECT_EQ(orv::headless::messageBoxes()[1].answer, IDCANCEL);
}

TEST_F(RuntimeTest, TextExtentsOfTheStockFonts) {
    HWND w = make();
    HDC dc = GetDC(w);
    SIZE narrow, wide;
    GetTextExtentPoint(dc, "iii", 3, &narrow);
    GetTextExtentPoint(dc, "MMM", 3, &wide);
    EXPECT_LT(narrow.cx, wide.cx) << "the system font is proportional";
    SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
    GetTextExtentPoint(dc, "iii", 3, &narrow);
    GetTextExtentPoint(dc, "MMM", 3, &wide);
    EXPECT_EQ(narrow.cx, wide.cx) << "the terminal font is fixed-pitch";
    RECT box{0, 0, 30, 16};
    SetTextColor(dc, RGB(1, 2, 3));
    ExtTextOut(dc, 0, 0, ETO_OPAQUE, &box, "abc", 3, nullptr);
    ReleaseDC(w, dc);
    const orv::DrawOp& op = orv::headless::displayList(w).back();
    EXPECT_EQ(op.text, "abc");
    EXPECT_TRUE(op.opaque);
    EXPECT_EQ(op.fg, RGB(1, 2, 3));
}

}  // namespace

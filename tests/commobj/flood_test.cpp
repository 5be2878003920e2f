// A program that writes faster than the control reads: the receive path takes a
// bounded share per call, so the message loop keeps turning and a key, a timer and a
// paint of another window are handled while the program is still writing.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/control_fixture.h"
#include "support/port_fixture.h"
#include "support/read_file.h"

using orvobj::captureBinary, orvobj::errOverrun;

namespace {

using orvtest::ControlTest;

// What the neighbour window saw.
struct Seen {
    int keys = 0, ticks = 0, paints = 0;
};
Seen seen;

LRESULT neighbourProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN: ++seen.keys; return 0;
    case WM_TIMER: ++seen.ticks; return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++seen.paints;
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// Runs the message loop until the neighbour has had its key, three ticks and a paint.
void runUntilNeighbourServed(HWND neighbour) {
    seen = Seen{};
    SetTimer(neighbour, 7, 1, nullptr);
    PostMessage(neighbour, WM_KEYDOWN, VK_RETURN, 0);
    InvalidateRect(neighbour, nullptr, FALSE);
    MSG m;
    while ((seen.keys == 0 || seen.ticks < 3 || seen.paints == 0) && GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
    KillTimer(neighbour, 7);
}

// A line that refills while it is read: every chunk the control takes is followed by
// a line error, whose handler lets another full chunk arrive, up to a limit.
orv::commscript::Device* refilled = nullptr;
int refillsLeft = 0;
int32_t refillOnError(HWND, int16_t, int16_t code) {
    if (code != errOverrun || refillsLeft <= 0) return 0;
    --refillsLeft;
    orv::commscript::arrive(refilled, std::string(79, 'x'));
    orv::commscript::raiseErrors(refilled, CE_OVERRUN);
    return 0;
}

class RefillTest : public orvtest::PortTest {};

TEST_F(RefillTest, OneCallTakesWhatWasQueuedWhenItBegan) {
    const int limit = 5000;
    HWND neighbour = orvtest::makeHostWindow("OrvFloodNeighbour", neighbourProc, 100, 100);
    const struct {
        const char* what;
        int16_t notification;
    } cases[] = {{"notification", 1}, {"polling", 0}};
    useTty();
    for (const auto& c : cases) {
        SETNOTIFICATION(control, c.notification);
        SETAUTOPROCESS(control, 1);
        SETEVENTHANDLER(control, refillOnError);
        open();
        refilled = device;
        refillsLeft = limit;
        refillOnError(control, 0, errOverrun);
        runUntilNeighbourServed(neighbour);
        EXPECT_EQ(seen.keys, 1) << c.what;
        EXPECT_GT(refillsLeft, limit / 2) << c.what << ": the loop turned while the line kept refilling";
        refillsLeft = 0;
        SETPORTOPEN(control, 0);
    }
}

class FloodTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        capturePath = orvtest::makeTempFile("flood");
        ASSERT_FALSE(capturePath.empty());
    }
    void TearDown() override {
        ControlTest::TearDown();
        orv::setPortSpec(23, nullptr);
        unlink(capturePath.c_str());
    }
    off_t captured() const {
        struct stat st {};
        return stat(capturePath.c_str(), &st) == 0 ? st.st_size : 0;
    }
    std::string capturePath;
};

TEST_F(FloodTest, KeysTimersAndPaintingRunWhileTheProgramKeepsWriting) {
    // More than the control reads in the time the checks below need; the program then
    // stays until its input ends, so the line stays up.
    const off_t total = 256 << 20;
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(total) + " wait";
    orv::setPortSpec(23, spec.c_str());
    HWND neighbour = orvtest::makeHostWindow("OrvFloodNeighbour", neighbourProc, 100, 100);
    const struct {
        const char* what;
        int16_t notification;
    } cases[] = {{"notification", 1}, {"polling", 0}};
    useTty();
    orv::headless::setRecording(false);
    for (const auto& c : cases) {
        SETPORT(control, 23);
        SETNOTIFICATION(control, c.notification);
        SETAUTOPROCESS(control, 1);
        ASSERT_EQ(truncate(capturePath.c_str(), 0), 0);
        ASSERT_EQ(SETCAPTUREFILENAME(control, capturePath.c_str()), 1);
        SETCAPTUREMODE(control, captureBinary);
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
        // Let the flood start before anything else is queued.
        for (int i = 0; i < 50 && captured() == 0; ++i) {
            MSG m;
            if (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
        }
        runUntilNeighbourServed(neighbour);
        EXPECT_EQ(seen.keys, 1) << c.what;
        EXPECT_GT(captured(), 0) << c.what << ": the flood was being read";
        EXPECT_LT(captured(), total) << c.what << ": the loop turned before the program's stream was all read";
        EXPECT_EQ(GETCARRIER(control), 1) << c.what << ": the program is still there";
        SETPORTOPEN(control, 0);
        SETCAPTUREFILENAME(control, "");
    }
}

}  // namespace

// A port kind registered from outside the driver, built the way the kinds with a driver
// thread are: the thread serves one end of a socketpair and keeps the modem lines, and
// tells the window thread of a line change through the line signal. Bytes, line events
// and notification must reach the caller as on a serial line.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/host_window.h"
#include "orvplat/comm.h"
#include "orvplat/comm_kind.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"

namespace {

using orv::comm::CommPort;

// The driver thread's side of one port.
struct Line {
    int far = -1;  // the thread's end of the socketpair
    int signal = -1;
    std::atomic<BYTE> lines{MSR_CTS | MSR_DSR | MSR_RLSD};
    std::atomic<bool> ringSeen{false};  // a ring pulse not yet answered by `lines`
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> orders;  // "bytes:...", "drop", "ring", "stop"
    std::thread thread;

    void order(const std::string& o) {
        std::lock_guard<std::mutex> lock(mutex);
        orders.push_back(o);
        wake.notify_one();
    }
    void run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [&] { return !orders.empty(); });
            std::string o = orders.front();
            orders.pop_front();
            lock.unlock();
            if (o == "stop") return;
            if (o.rfind("bytes:", 0) == 0) {
                ASSERT_EQ(write(far, o.data() + 6, o.size() - 6), static_cast<ssize_t>(o.size() - 6));
            } else if (o == "drop") {
                lines = MSR_CTS | MSR_DSR;
                orv::comm::signalLines(signal);
            } else if (o == "ring") {
                // On and off again long before the window thread looks.
                lines = lines | MSR_RING;
                ringSeen = true;
                lines = lines & static_cast<BYTE>(~MSR_RING);
                orv::comm::signalLines(signal);
            }
        }
    }
};

Line* lineOf(CommPort* port) { return static_cast<Line*>(orv::comm::kindData(port)); }
Line* lastLine = nullptr;  // the thread of the port opened last, for the test to order

int16_t openLine(CommPort* port, const char*, int* descriptor) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
        orv::comm::openError(port, "no socketpair");
        return IE_HARDWARE;
    }
    auto* line = new Line;
    line->far = pair[1];
    line->signal = orv::comm::lineSignal(port);
    orv::comm::setKindData(port, line);
    line->thread = std::thread([line] { line->run(); });
    *descriptor = pair[0];
    lastLine = line;
    return 0;
}

void closeLine(CommPort* port) {
    Line* line = lineOf(port);
    line->order("stop");
    line->thread.join();
    close(line->far);
    if (lastLine == line) lastLine = nullptr;
    delete line;
}

BYTE lineState(CommPort* port, bool) {
    Line* line = lineOf(port);
    BYTE bits = line->lines;
    if (line->ringSeen.exchange(false)) bits |= MSR_RING;
    return bits;
}

// Only what differs from a descriptor: everything else is the driver's default.
const orv::comm::PortKind kThreadKind = {
    .prefix = "threadline:", .open = openLine, .close = closeLine, .lines = lineState};

class ThreadKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        window = orvtest::makeHostWindow("CommKindTest", DefWindowProc, 100, 100, WS_OVERLAPPEDWINDOW);
        ASSERT_TRUE(orv::comm::registerKind(&kThreadKind));
        orv::setPortSpec(22, "threadline:anything");
        id = OpenComm("COM22", 1024, 1024);
        ASSERT_GE(id, 0) << CommOpenErrorText();
        ASSERT_NE(lastLine, nullptr);
    }
    void TearDown() override {
        if (id >= 0) CloseComm(id);
        orv::setPortSpec(22, nullptr);
        orv::headless::reset();
    }
    // Runs the message loop until a WM_COMMNOTIFY with bits came, or gives up.
    bool notifiedWith(UINT bits) {
        for (int i = 0; i < 500; ++i) {
            MSG m;
            while (PeekMessage(&m, window, WM_COMMNOTIFY, WM_COMMNOTIFY, PM_REMOVE))
                if (static_cast<int16_t>(m.wParam) == id && (LOWORD(m.lParam) & bits)) return true;
            WaitMessageFor(10);
        }
        return false;
    }
    void order(const std::string& o) { lastLine->order(o); }

    HWND window = 0;
    int16_t id = -1;
};

TEST(PortKindRegistry, RefusesATableWithoutPrefixOrOpen) {
    const orv::comm::PortKind noPrefix = {.prefix = "", .open = openLine};
    const orv::comm::PortKind noOpen = {.prefix = "nothing:"};
    EXPECT_FALSE(orv::comm::registerKind(&noPrefix));
    EXPECT_FALSE(orv::comm::registerKind(&noOpen));
    EXPECT_FALSE(orv::comm::registerKind(nullptr));
    orv::setPortSpec(23, "nothing:at all");
    EXPECT_EQ(OpenComm("COM23", 64, 64), IE_BADID);
    orv::setPortSpec(23, nullptr);
}

TEST_F(ThreadKindTest, BytesFromTheThreadArriveThroughTheDescriptor) {
    ASSERT_TRUE(EnableCommNotification(id, window, 1, -1));
    order("bytes:hello");
    ASSERT_TRUE(notifiedWith(CN_RECEIVE));
    char buf[16] = {};
    EXPECT_EQ(ReadComm(id, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "hello");
}

TEST_F(ThreadKindTest, ALineChangeOnTheThreadIsAnEventOnTheWindowThread) {
    CommEventWord* word = SetCommEventMask(id, EV_RLSD | EV_RING);
    ASSERT_TRUE(EnableCommNotification(id, window, -1, -1));
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR | MSR_RLSD);

    order("drop");
    ASSERT_TRUE(notifiedWith(CN_EVENT)) << "carrier dropped on the thread";
    EXPECT_EQ(word->modemStatus, MSR_CTS | MSR_DSR);
    EXPECT_EQ(GetCommEventMask(id, EV_RLSD | EV_RING), EV_RLSD);

    order("ring");
    ASSERT_TRUE(notifiedWith(CN_EVENT)) << "a ring pulse shorter than any look";
    EXPECT_EQ(GetCommEventMask(id, EV_RING) & EV_RING, EV_RING);
    EXPECT_FALSE(SetCommEventMask(id, EV_RLSD | EV_RING)->modemStatus & MSR_RING) << "the pulse is over";
}

// The receive path asks for the count several times per chunk; the driver asks the
// device once per look, and a look holds until what it counted is read or the message
// loop runs. What the reader gets is the same: every byte once, in order, never a
// count a read cannot deliver.
int nearEnd = -1, farEnd = -1;
int looks = 0;  // how often the driver asked the device for its count

int16_t openCounted(CommPort*, const char*, int* descriptor) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return IE_HARDWARE;
    nearEnd = *descriptor = pair[0];
    farEnd = pair[1];
    return 0;
}
void closeCounted(CommPort*) { close(farEnd); }
size_t countedPending(CommPort*) {
    ++looks;
    int n = 0;
    return ioctl(nearEnd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}
const orv::comm::PortKind kCountedKind = {
    .prefix = "counted:", .open = openCounted, .close = closeCounted, .inPending = countedPending};

TEST(CountedKind, OneLookAtTheDeviceServesManyChunks) {
    orv::headless::reset();
    ASSERT_TRUE(orv::comm::registerKind(&kCountedKind));
    orv::setPortSpec(24, "counted:");
    int16_t id = OpenComm("COM24", 4096, 256);
    ASSERT_GE(id, 0) << CommOpenErrorText();
    std::string sent;
    for (int i = 0; i < 40000; ++i) sent += static_cast<char>((i * 7 + i / 251) & 0xFF);
    ASSERT_EQ(write(farEnd, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));

    // The receive path's pattern: the count, a chunk of at most 79, the count twice more.
    looks = 0;
    std::string got;
    int queries = 0, overCounts = 0;
    for (int guard = 0; guard < 100000 && got.size() < sent.size(); ++guard) {
        COMSTAT st;
        GetCommError(id, &st);
        int16_t n = static_cast<int16_t>(std::min<UINT>(st.cbInQue, 79));
        char chunk[79];
        int16_t r = ReadComm(id, chunk, n);
        if (r != n) ++overCounts;
        got.append(chunk, static_cast<size_t>(std::max<int16_t>(r, 0)));
        GetCommError(id, &st);
        GetCommError(id, &st);
        queries += 3;
    }
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes, or reordered";
    EXPECT_EQ(overCounts, 0) << "a count that a read could not deliver";
    EXPECT_LE(looks, 3) << "in " << queries << " counts";

    // After a pass of the message loop, what came meanwhile is counted at once.
    ASSERT_EQ(write(farEnd, "late", 4), 4);
    MSG m;
    PeekMessage(&m, 0, 0, 0, PM_NOREMOVE);
    COMSTAT st;
    GetCommError(id, &st);
    EXPECT_EQ(st.cbInQue, 4u);
    CloseComm(id);
    orv::setPortSpec(24, nullptr);
}

}  // namespace

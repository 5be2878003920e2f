// Two programs on one desktop: this test program owns it and starts desktop_peer.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "support/pattern.h"
#include "desktop_messages.h"

namespace {

struct OwnerLog {
    std::map<std::string, UINT> reported;  // name -> the peer's number
    HWND peerWindow = 0;
    pid_t peerPid = 0;
    std::vector<WPARAM> ended;
    std::string hex;
    int doneCount = -1;
    int pings = 0;
    std::vector<int> order;  // notes by number, a sent message as 0, the posted one as -1
    int reportedAt = -1;     // how many notes had come when the text arrived
    std::string madeFile;    // where a flooding peer counts the notes it has made
    int mostAhead = 0;       // the most notes it had made beyond those run here
};
OwnerLog logged;
using namespace orvtest;
UINT msgEnded;

LRESULT ownerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == msgReport) {
        logged.reported[reinterpret_cast<const char*>(lParam)] = wParam;
        logged.reportedAt = static_cast<int>(logged.order.size());
    } else if (message == msgReady) {
        logged.peerWindow = wParam, logged.peerPid = static_cast<pid_t>(lParam);
        logged.order.push_back(0);
    } else if (message == msgNote) {
        logged.order.push_back(static_cast<int>(wParam));
        if (!logged.madeFile.empty()) {
            // A slow receiver: the sender would run far ahead if nothing held it.
            if (logged.order.size() % 64 == 0) usleep(2000);
            int made = 0;
            if (FILE* f = std::fopen(logged.madeFile.c_str(), "r")) {
                if (std::fscanf(f, "%d", &made) != 1) made = 0;
                std::fclose(f);
            }
            logged.mostAhead = std::max(logged.mostAhead, made - static_cast<int>(logged.order.size()));
        }
    } else if (message == msgPing) return ++logged.pings * 100 + wParam;
    else if (message == msgBytes) logged.hex += reinterpret_cast<const char*>(lParam);
    else if (message == msgDone) logged.doneCount = wParam, logged.order.push_back(-1);
    else if (message == msgEnded) logged.ended.push_back(wParam);
    else return DefWindowProc(hwnd, message, wParam, lParam);
    return 0;
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::headless::useVirtualClock(false, 0);
        logged = OwnerLog{};
        registerDesktopMessages();
        msgEnded = RegisterWindowMessage("DesktopTestEnded");
        WNDCLASS wc;
        wc.lpfnWndProc = ownerProc;
        wc.lpszClassName = "DesktopOwner";
        RegisterClass(&wc);
        owner = CreateWindow("DesktopOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0, nullptr);
    }
    void TearDown() override { orv::headless::reset(); }

    UINT start(const std::string& args, const std::vector<int16_t>& ports = {}) {
        std::string line = std::string(ORV_DESKTOP_PEER) + " " + args;
        UINT program = WinExecLending(line.c_str(), 0, ports.data(), static_cast<int16_t>(ports.size()));
        if (program > 32) NotifyProgramEnd(program, owner, msgEnded);
        return program;
    }
    // Runs the message loop until done() holds (or, so that a broken peer cannot hang
    // the suite, 20 s have passed).
    template <class Done>
    bool pumpUntil(Done done) {
        DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > 20000) return false;
            MSG msg;
            if (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
            else WaitMessageFor(20);
        }
        return true;
    }
    std::string ownerHandle() const { return std::to_string(owner); }

    HWND owner = 0;
};

// Each program registers in its own order, and some names only one of them knew at
// first: every name still has one number on the whole desktop.
TEST_F(DesktopTest, RegisteredNumbersAndHandlesAgreeWhateverTheOrder) {
    std::vector<std::string> ownerOrder{"Alpha", "Beta", "TovTransfer"};
    std::map<std::string, UINT> ours;
    for (const std::string& n : ownerOrder) ours[n] = RegisterWindowMessage(n.c_str());
    UINT program = start("talk " + ownerHandle() + " OnlyThePeer tovtransfer Gamma Beta Alpha");
    ASSERT_GT(program, 32u);
    ASSERT_TRUE(pumpUntil([] { return logged.peerWindow != 0; }));
    ours["OnlyThePeer"] = RegisterWindowMessage("OnlyThePeer");
    ours["Gamma"] = RegisterWindowMessage("GAMMA");
    ours["tovtransfer"] = ours["TovTransfer"];
    for (const char* name : {"OnlyThePeer", "tovtransfer", "Gamma", "Beta", "Alpha"}) {
        ASSERT_TRUE(logged.reported.count(name)) << name;
        EXPECT_EQ(logged.reported[name], ours[name]) << name;
        EXPECT_GE(ours[name], REGISTERED_MESSAGE_FIRST) << name;
    }
    EXPECT_NE(ours["Gamma"], ours["OnlyThePeer"]);
    // Standard input, output and error, and the desktop channel: nothing else leaks in.
    EXPECT_TRUE(logged.reported.count("fds 0,1,2,3")) << "descriptors handed to the started program";

    // The peer's window is a window here too, and no window of ours has its handle.
    HWND peer = logged.peerWindow;
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_NE(peer, owner);
    EXPECT_EQ(GetParent(peer), 0);
    for (int i = 0; i < 50; ++i) {
        HWND mine = CreateWindow("DesktopOwner", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, 0, nullptr);
        EXPECT_NE(mine, peer);
        DestroyWindow(mine);
    }
    SendMessage(peer, msgQuit, 0, 0);
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
    EXPECT_EQ(logged.ended[0], program);
}

TEST_F(DesktopTest, SendCarriesBlocksBothWaysAndCallsCrossWithoutDeadlock) {
    ASSERT_GT(start("talk " + ownerHandle()), 32u);
    ASSERT_TRUE(pumpUntil([] { return logged.peerWindow != 0; }));
    HWND peer = logged.peerWindow;

    char text[] = "hello, desktop";
    EXPECT_EQ(SendMessage(peer, msgEcho, 0, reinterpret_cast<LPARAM>(text)), 14);
    EXPECT_STREQ(text, "HELLO, DESKTOP");

    // The peer answers only after it has sent to us, while we are still waiting.
    EXPECT_EQ(SendMessage(peer, msgCross, 7, 0), 100 + 7 + 1);
    EXPECT_EQ(SendMessage(peer, msgCross, 8, 0), 200 + 8 + 1);
    EXPECT_EQ(logged.pings, 2);

    // Posted: queued on the peer's side, answered by nothing.
    EXPECT_TRUE(PostMessage(peer, msgQuit, 0, 0));
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
    // Gone for us at once: no window, and sends fail without waiting.
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_EQ(SendMessage(peer, msgEcho, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_FALSE(PostMessage(peer, msgQuit, 0, 0));
}

// Notifications are not answered, yet they run in the order they were made, with a block
// carried, before the sent message that follows them and before a message posted after
// them; the last one goes out when its sender waits, with nothing else to carry it.
TEST_F(DesktopTest, NotificationsRunInOrderAheadOfWhatFollowsThem) {
    constexpr int kNotes = 5000;  // more than one batch holds
    ASSERT_GT(start("notes " + ownerHandle() + " " + std::to_string(kNotes)), 32u);
    ASSERT_TRUE(pumpUntil([] { return logged.order.size() >= kNotes + 3; }));
    std::vector<int> expected;
    for (int i = 1; i <= kNotes; ++i) expected.push_back(i);
    expected.push_back(0);  // the sent message, run as it arrived
    // The posted message waits in the queue; the last note overtakes it or not, but both
    // come after the sent one.
    ASSERT_EQ(logged.order.size(), kNotes + 3u);
    EXPECT_EQ(std::vector<int>(logged.order.begin(), logged.order.begin() + kNotes + 1), expected);
    std::vector<int> tail(logged.order.begin() + kNotes + 1, logged.order.end());
    std::sort(tail.begin(), tail.end());
    EXPECT_EQ(tail, (std::vector<int>{-1, kNotes + 1}));
    EXPECT_EQ(logged.doneCount, kNotes);
    ASSERT_TRUE(logged.reported.count("noted"));
    EXPECT_EQ(logged.reported["noted"], static_cast<WPARAM>(kNotes / 2));
    EXPECT_EQ(logged.reportedAt, kNotes / 2);
    SendMessage(logged.peerWindow, msgQuit, 0, 0);
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
}

// Notifications go unanswered one by one, but a receiver slower than their sender holds
// it: the sender is never more than a few batches (of some thousand each) ahead, where
// the channel alone would let it run tens of thousands ahead.
TEST_F(DesktopTest, ASlowReceiverHoldsANotifyingSender) {
    constexpr int kNotes = 40000;
    logged.madeFile = (std::filesystem::temp_directory_path() / ("orv-made-" + std::to_string(getpid()))).string();
    ASSERT_GT(start("flood " + ownerHandle() + " " + std::to_string(kNotes) + " " + logged.madeFile), 32u);
    ASSERT_TRUE(pumpUntil([] { return logged.peerWindow != 0; }));
    ASSERT_EQ(logged.order.size(), static_cast<size_t>(kNotes) + 1);
    EXPECT_LT(logged.mostAhead, 8000);
    SendMessage(logged.peerWindow, msgQuit, 0, 0);
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
    std::filesystem::remove(logged.madeFile);
}

TEST_F(DesktopTest, AKilledProgramsWindowsAreGoneForEverybody) {
    ASSERT_GT(start("hang " + ownerHandle()), 32u);
    ASSERT_TRUE(pumpUntil([] { return logged.peerWindow != 0; }));
    HWND peer = logged.peerWindow;
    ASSERT_TRUE(IsWindow(peer));
    ASSERT_GT(logged.peerPid, 0);
    kill(logged.peerPid, SIGKILL);
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
    EXPECT_FALSE(IsWindow(peer));
    char text[] = "x";
    EXPECT_EQ(SendMessage(peer, msgEcho, 0, reinterpret_cast<LPARAM>(text)), 0);
    EXPECT_STREQ(text, "x");
}

TEST_F(DesktopTest, ALentPortLosesAndDoublesNothingAtEitherHandOver) {
    constexpr int kTotal = 30000, kBefore = 700, kLent = 9000;
    std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " " + std::to_string(kTotal) + " wait";
    orv::setPortSpec(7, spec.c_str());
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0) << CommOpenErrorText();
    std::string got;
    auto readSome = [&](size_t want) {
        char buffer[300];
        return pumpUntil([&] {
            if (got.size() >= want) return true;
            int16_t n = ReadComm(id, buffer, static_cast<int16_t>(std::min<size_t>(sizeof buffer, want - got.size())));
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
            return got.size() >= want;
        });
    };
    // Small reads: the driver reads ahead whole blocks that the peer must get.
    ASSERT_TRUE(readSome(kBefore));
    std::vector<int16_t> ports{id};
    ASSERT_GT(start("port " + ownerHandle() + " " + std::to_string(id) + " " + std::to_string(kLent), ports), 32u);
    char probe[16];
    EXPECT_EQ(ReadComm(id, probe, sizeof probe), 0) << "the lender must leave a lent port alone";
    ASSERT_TRUE(pumpUntil([] { return logged.doneCount >= 0; }));
    EXPECT_EQ(logged.doneCount, kLent);
    for (size_t i = 0; i + 1 < logged.hex.size(); i += 2)
        got += static_cast<char>(std::stoi(logged.hex.substr(i, 2), nullptr, 16));
    ASSERT_TRUE(readSome(kTotal));
    ASSERT_TRUE(pumpUntil([] { return !logged.ended.empty(); }));
    ASSERT_EQ(got.size(), static_cast<size_t>(kTotal));
    for (int i = 0; i < kTotal; ++i)
        ASSERT_EQ(static_cast<uint8_t>(got[static_cast<size_t>(i)]), orvtest::patternByte(static_cast<uint64_t>(i)))
            << "at byte " << i;
    CloseComm(id);
    orv::setPortSpec(7, nullptr);
}

}  // namespace

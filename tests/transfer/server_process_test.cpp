// The real transfer server: DOWNLOAD and UPLOAD start ORVXFER.DLL from beside the
// library as a program of the desktop, on a program port lent to it.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/control_fixture.h"

namespace {

std::vector<int16_t> statuses;
std::vector<std::string> messages;
std::function<void(HWND)> onEvent;

int32_t recordEvent(HWND control, int16_t, int16_t code) {
    if (code != 100) return 0;
    statuses.push_back(GETTRANSFERSTATUS(control));
    messages.push_back(findCommObject(control)->transferLastMessage);
    if (onEvent) onEvent(control);
    return 0;
}

// Our child running the server.
pid_t serverPid() {
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    while (dirent* e = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        int pid = 0, ppid = 0;
        char comm[64] = "", state;
        if (std::sscanf(line.c_str(), "%d (%63[^)]) %c %d", &pid, comm, &state, &ppid) == 4 && ppid == getpid() &&
            std::string(comm).rfind("ORVXFER", 0) == 0)
            found = pid;
    }
    closedir(proc);
    return found;
}

class ServerProcessTest : public orvtest::ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        orv::headless::useVirtualClock(false, 0);
        statuses.clear();
        messages.clear();
        onEvent = nullptr;
        SETEVENTHANDLER(control, recordEvent);
        std::string spec = std::string("exec:") + ORV_PATTERN_WRITER + " 0 wait";
        orv::setPortSpec(5, spec.c_str());
        SETPORT(control, 5);
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
    }
    void TearDown() override {
        SETPORTOPEN(control, 0);
        orv::setPortSpec(5, nullptr);
        ControlTest::TearDown();
    }
};

// No engine for the protocol in this build: the server says so and the transfer fails,
// in both directions, and the port is the control's again afterwards.
TEST_F(ServerProcessTest, DownloadAndUploadRunTheServerProgramToItsEnd) {
    for (int16_t direction : {2, 1}) {
        statuses.clear();
        messages.clear();
        SETPROTOCOL(control, 5);
        ASSERT_EQ(direction == 2 ? DOWNLOAD(control, "") : UPLOAD(control, "nothing.bin"), 1) << direction;
        EXPECT_EQ(GETTRANSFERTYPE(control), direction);
        WAITUNTILTRANSFERISFINISHED(control);
        EXPECT_EQ(GETTRANSFERSTATUS(control), -1) << direction;
        EXPECT_EQ(GETTRANSFERTYPE(control), 0) << direction;
        ASSERT_FALSE(statuses.empty()) << direction;
        EXPECT_EQ(statuses.back(), -1) << direction;
        EXPECT_EQ(messages.front(), "This protocol is not available in this build.") << direction;
        // The port works for the control again.
        EXPECT_EQ(COMOUTPUT(control, "x", 1), 1) << direction;
    }
}

// A server killed in the middle of a request: the control learns that its program
// ended and ends the transfer as failed; the next transfer starts again.
TEST_F(ServerProcessTest, AKilledServerEndsTheTransferAsFailed) {
    onEvent = [](HWND) {
        if (statuses.size() == 1) kill(serverPid(), SIGKILL);
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
    EXPECT_EQ(statuses.back(), -1);
    onEvent = nullptr;
    statuses.clear();
    ASSERT_EQ(DOWNLOAD(control, ""), 1) << "the port is no longer lent out";
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
}

}  // namespace

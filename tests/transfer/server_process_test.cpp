// The real transfer server: DOWNLOAD and UPLOAD start ORVXFER.DLL from beside the
// library as a program of the desktop, on a program port lent to it.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/control_fixture.h"

using orvobj::findCommObject;

namespace {

std::vector<int16_t> statuses;
std::vector<std::string> messages;
std::vector<uint32_t> bytesDone;  // with every event
std::function<void(HWND)> onEvent;

int32_t recordEvent(HWND control, int16_t, int16_t code) {
    if (code != 100) return 0;
    statuses.push_back(GETTRANSFERSTATUS(control));
    messages.push_back(findCommObject(control)->transfer.transferLastMessage);
    bytesDone.push_back(findCommObject(control)->transfer.transferBytesDone);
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
        bytesDone.clear();
        onEvent = nullptr;
        SETEVENTHANDLER(control, recordEvent);
        root = std::filesystem::temp_directory_path() / ("orv-server-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "from");
        std::filesystem::create_directories(root / "to");
        startDir = std::filesystem::current_path();
        std::filesystem::current_path(root / "to");
        content.clear();
        for (int i = 0; i < 20000; ++i) content += static_cast<char>(i * 7 % 251);
        std::ofstream(root / "from" / "data.bin", std::ios::binary) << content;
    }
    void TearDown() override {
        SETPORTOPEN(control, 0);
        orv::setPortSpec(5, nullptr);
        std::filesystem::current_path(startDir);
        std::filesystem::remove_all(root);
        ControlTest::TearDown();
    }
    void openPort(const std::string& spec) {
        orv::setPortSpec(5, spec.c_str());
        SETPORT(control, 5);
        ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
    }
    std::string fileText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Until the peer has spoken: by then it has put its terminal in raw mode, so that
    // nothing the server sends is echoed back by the pty. What it sent stays queued
    // and passes to the server with the port.
    void awaitPeer() {
        DWORD start = GetTickCount();
        while (GETINBUFFERCOUNT(control) == 0 && GetTickCount() - start < 10000) WaitMessageFor(5);
        ASSERT_GT(GETINBUFFERCOUNT(control), 0);
    }
    bool sawStatus(int16_t status) { return std::find(statuses.begin(), statuses.end(), status) != statuses.end(); }

    std::filesystem::path root, startDir;
    std::string content;
};

// gkermit sends a file: the server receives it into the working directory.
TEST_F(ServerProcessTest, DownloadFromKermitEndsWell) {
    openPort("exec:gkermit -q -s " + (root / "from" / "data.bin").string());
    SETPROTOCOL(control, 6);
    // The compact window disables its owner, a window of this program, while it runs.
    SETTRANSFERDIALOGTYPE(control, 2);
    static bool ownerDisabled;
    ownerDisabled = false;
    onEvent = [](HWND control) {
        if (!IsWindowEnabled(GetParent(control))) ownerDisabled = true;
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    EXPECT_EQ(GETTRANSFERTYPE(control), 2);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
    EXPECT_TRUE(sawStatus(2) && sawStatus(4));  // Kermit reports the end of the whole transfer only
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 0);
    EXPECT_EQ(fileText(root / "to" / "data.bin"), content);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(top)) << "enabled again before the end code";
}

// sz streams a file of many subpackets: the server reports each of them, and the
// client sees every report in order (name, size, the progress rising to the whole file,
// the file's end, the transfer's end), none of them after the end.
TEST_F(ServerProcessTest, AZmodemDownloadReportsEverySubpacketInOrder) {
    std::string big;
    for (int i = 0; i < 300000; ++i) big += static_cast<char>((i * 131 + i / 977) % 256);
    std::ofstream(root / "from" / "big.bin", std::ios::binary) << big;
    openPort("exec:sz -q " + (root / "from" / "big.bin").string());
    SETPROTOCOL(control, 5);
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
    EXPECT_EQ(fileText(root / "to" / "big.bin"), big);
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses.back(), 0);
    auto first = [&](int16_t status) { return std::find(statuses.begin(), statuses.end(), status) - statuses.begin(); };
    auto last = [&](int16_t status) {
        return std::find(statuses.rbegin(), statuses.rend(), status).base() - statuses.begin() - 1;
    };
    EXPECT_EQ(statuses.front(), 2);
    EXPECT_LT(last(2), first(4));
    EXPECT_LT(last(4), first(7));
    EXPECT_EQ(first(0), static_cast<long>(statuses.size()) - 1);
    std::vector<uint32_t> progress;
    for (size_t i = 0; i < statuses.size(); ++i)
        if (statuses[i] == 4) progress.push_back(bytesDone[i]);
    ASSERT_GE(progress.size(), big.size() / 1024) << "one report a subpacket";
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(std::adjacent_find(progress.begin(), progress.end()), progress.end()) << "every report moved on";
    EXPECT_EQ(progress.back(), big.size());
}

// rz receives what the server sends.
TEST_F(ServerProcessTest, UploadToRzEndsWell) {
    openPort("exec:rz -q");
    awaitPeer();
    SETPROTOCOL(control, 5);
    ASSERT_EQ(UPLOAD(control, (root / "from" / "data.bin").c_str()), 1);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);
    EXPECT_TRUE(sawStatus(2) && sawStatus(7));
    EXPECT_EQ(fileText(root / "to" / "data.bin"), content);
}

// A server killed in the middle of a request: the control learns that its program
// ended and ends the transfer as failed, and the port is the control's again.
TEST_F(ServerProcessTest, AKilledServerEndsTheTransferAsFailed) {
    openPort("exec:gkermit -q -s " + (root / "from" / "data.bin").string());
    SETPROTOCOL(control, 6);
    onEvent = [](HWND) {
        if (statuses.size() == 1) kill(serverPid(), SIGKILL);
    };
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    EXPECT_EQ(GETTRANSFERTYPE(control), 0);
    EXPECT_EQ(statuses.back(), -1);
    EXPECT_EQ(COMOUTPUT(control, "x", 1), 1) << "the port is no longer lent out";
    EXPECT_EQ(UPLOAD(control, "next.bin"), 1) << "the next transfer is not refused";
}

// Cancel clicked in the server's progress window (worked by the script driver in the
// server's program): the peer receives the cancel sequence and the transfer fails.
TEST_F(ServerProcessTest, CancelInTheProgressWindowSendsTheCancelSequence) {
    std::filesystem::path drive = root / "cancel.drive", driveOut = root / "cancel.out", record = root / "sent.bin";
    std::ofstream(drive) << "wait 300\nlist\nclick 2\n";
    openPort("exec:sh -c 'stty raw -echo; echo ready; exec cat > " + record.string() + "'");
    awaitPeer();
    SETPROTOCOL(control, 6);
    SETTRANSFERDIALOGTYPE(control, 1);
    // Only the server reads these: this program's driver has started already.
    setenv("ORVANE_DRIVE", drive.c_str(), 1);
    setenv("ORVANE_DRIVE_OUT", driveOut.c_str(), 1);
    int16_t started = UPLOAD(control, (root / "from" / "data.bin").c_str());
    unsetenv("ORVANE_DRIVE");
    unsetenv("ORVANE_DRIVE_OUT");
    ASSERT_EQ(started, 1);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    SETPORTOPEN(control, 0);
    std::string sent = fileText(record);
    std::string cancel = std::string(10, '\x18') + std::string(10, '\x08') + std::string(1, '\0');
    ASSERT_GE(sent.size(), cancel.size());
    EXPECT_EQ(sent.substr(sent.size() - cancel.size()), cancel);
    std::string out = fileText(driveOut);
    EXPECT_NE(out.find("Cancel"), std::string::npos) << out;
}

// The client's ABORTTRANSFER (a program closing, a script's Cancel) stops a running
// transfer as the progress window's Cancel does: the receiver here never answers, so
// the sender would wait on for ever.
HWND abortingControl = 0;
void abortSoon(HWND, UINT, UINT id, DWORD) {
    KillTimer(0, id);
    ABORTTRANSFER(abortingControl);
}

TEST_F(ServerProcessTest, TheClientsAbortEndsTheTransfer) {
    std::filesystem::path record = root / "sent.bin";
    openPort("exec:sh -c 'stty raw -echo; echo ready; exec cat > " + record.string() + "'");
    awaitPeer();
    SETPROTOCOL(control, 6);
    SETTRANSFERDIALOGTYPE(control, 0);
    ASSERT_EQ(UPLOAD(control, (root / "from" / "data.bin").c_str()), 1);
    abortingControl = control;
    SetTimer(0, 0, 500, abortSoon);
    WAITUNTILTRANSFERISFINISHED(control);
    EXPECT_EQ(GETTRANSFERSTATUS(control), -1);
    SETPORTOPEN(control, 0);
    std::string sent = fileText(record);
    std::string cancel = std::string(10, '\x18') + std::string(10, '\x08') + std::string(1, '\0');
    ASSERT_GE(sent.size(), cancel.size());
    EXPECT_EQ(sent.substr(sent.size() - cancel.size()), cancel);
}

}  // namespace

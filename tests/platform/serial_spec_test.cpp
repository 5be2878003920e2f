// A serial port's description: the line's own rate (speed=) and device links such as
// /dev/serial/by-id/ names, on a pty slave opened as a serial device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "comm/serial_spec.h"
#include "desktop/desktop.h"
#include "core/wire.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "platform/pty_view.h"
#include "comm/handover.h"

namespace {

using orv::comm::parseSerialSpec;

TEST(SerialSpec, WordsAfterTheDevice) {
    struct Case {
        const char* text;
        uint32_t speed;
        bool error;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", 0, false},
        {"/dev/ttyUSB0 speed=115200", 115200, false},
        {"/dev/ttyUSB0   speed=3000000", 3000000, false},
        {"/dev/ttyUSB0 speed=50", 50, false},
        {"/dev/ttyUSB0 speed=49", 0, true},
        {"/dev/ttyUSB0 speed=", 0, true},
        {"/dev/ttyUSB0 speed=fast", 0, true},
        {"/dev/ttyUSB0 speed=-9600", 0, true},
        {"/dev/ttyUSB0 speed=123456789", 0, true},
        {"/dev/ttyUSB0 baud=9600", 0, true},
    };
    for (const Case& c : cases) {
        auto spec = parseSerialSpec(c.text);
        EXPECT_EQ(spec.path, "/dev/ttyUSB0") << c.text;
        EXPECT_EQ(spec.speed, c.speed) << c.text;
        EXPECT_EQ(!spec.error.empty(), c.error) << c.text << ": " << spec.error;
    }
}

struct Pty {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string slave;
    Pty() {
        grantpt(master);
        unlockpt(master);
        char name[128];
        ptsname_r(master, name, sizeof name);
        slave = name;
    }
    ~Pty() { close(master); }
    uint32_t speed() const {
        orvtest::PtyView v{};
        return orvtest::readPtyView(master, &v) ? v.speed : 0;
    }
};

class SerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        char pattern[] = "/tmp/orvserial.XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        if (id >= 0) CloseComm(id);
        orv::setPortSpec(22, nullptr);
        std::remove((dir + "/by-id").c_str());
        rmdir(dir.c_str());
        orv::headless::reset();
    }
    int16_t open(const std::string& spec) {
        orv::setPortSpec(22, spec.c_str());
        id = OpenComm("COM22", 4096, 4096);
        return id;
    }
    void setRate(UINT baud) {
        DCB d;
        GetCommState(id, &d);
        d.BaudRate = baud;
        ASSERT_EQ(SetCommState(&d), 0);
    }
    std::string dir;
    int16_t id = -1;
};

TEST_F(SerialLineTest, TheLinesOwnRateHoldsWhateverTheControlAsksFor) {
    Pty pty;
    ASSERT_GE(open(pty.slave + " speed=115200"), 0) << CommOpenErrorText();
    EXPECT_EQ(pty.speed(), 115200u) << "from the open on";
    setRate(CBR_2400);
    EXPECT_EQ(pty.speed(), 115200u);
    EXPECT_EQ(GetCommLineSpeed("COM22"), 115200u);
    DCB d;
    GetCommState(id, &d);
    EXPECT_EQ(d.BaudRate, CBR_2400) << "the control keeps the rate it set";
}

TEST_F(SerialLineTest, WithoutOneTheControlsRateRuns) {
    Pty pty;
    ASSERT_GE(open(pty.slave), 0) << CommOpenErrorText();
    setRate(CBR_19200);
    EXPECT_EQ(pty.speed(), 19200u);
    EXPECT_EQ(GetCommLineSpeed("COM22"), 0u);
}

TEST_F(SerialLineTest, TheRateTravelsWithALentPort) {
    Pty pty;
    ASSERT_GE(open(pty.slave + " speed=1500000"), 0) << CommOpenErrorText();
    int fd = dup(orv::comm::portDescriptor(id));
    orv::wire::Writer lent;
    ASSERT_TRUE(orv::comm::lendPort(id, lent));
    // The borrower, as the transfer server is: the same descriptor under the same id.
    orv::comm::endLending(id);
    CloseComm(id);
    orv::wire::Reader in(lent.bytes.data(), lent.bytes.size());
    ASSERT_TRUE(orv::comm::adoptPort(in, fd));
    setRate(CBR_9600);
    EXPECT_EQ(pty.speed(), 1500000u);
}

TEST_F(SerialLineTest, ALinkIsFollowedAndMessagesNameBoth) {
    Pty pty;
    std::string link = dir + "/by-id";
    ASSERT_EQ(symlink(pty.slave.c_str(), link.c_str()), 0);
    ASSERT_GE(open(link), 0) << CommOpenErrorText();
    CloseComm(id);
    id = -1;
    // Held by another program: the message names the link and the device.
    int other = ::open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_LT(open(link), 0);
    EXPECT_EQ(std::string(CommOpenErrorText()), link + " (" + pty.slave + "): in use by another program");
    close(other);
    // A word that is not a setting refuses the port and says which.
    EXPECT_LT(open(link + " speed=fast"), 0);
    EXPECT_NE(std::string(CommOpenErrorText()).find("speed=fast"), std::string::npos) << CommOpenErrorText();
}

}  // namespace

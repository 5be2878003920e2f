// The port services over a real program port: a raw-mode echo on the far side of a pty.
#include "frame/port_services.h"

#include <orvplat/comm.h>
#include <orvplat/headless.h>
#include <orvplat/win.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::xfer {
namespace {

class PortServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        orv::setPortSpec(22, "exec:sh -c 'stty raw -echo; echo ready; exec cat'");
        link.commId = OpenComm("COM22", 8192, 8192);
        ASSERT_GE(link.commId, 0) << CommOpenErrorText();
        fillPortServices(services.line, link);
        std::string banner;
        for (int b; (b = services.line.readByte(services.line.context, 5000)) >= 0 && b != '\n';)
            banner += static_cast<char>(b);
        ASSERT_NE(banner.find("ready"), std::string::npos) << banner;
        services.line.flushReceive(services.line.context);
    }
    void TearDown() override {
        disarmPortWaits(link);
        if (link.commId >= 0) CloseComm(link.commId);
        orv::setPortSpec(22, nullptr);
        orv::headless::reset();
    }
    std::vector<uint8_t> readFor(size_t n) {
        std::vector<uint8_t> got(n);
        size_t have = 0;
        while (have < n) {
            int r = services.line.readBytes(services.line.context, got.data() + have, static_cast<int>(n - have), 5000);
            if (r <= 0) break;
            have += static_cast<size_t>(r);
        }
        got.resize(have);
        return got;
    }
    PortLink link;
    XferServices services;
};

TEST(PortDeadline, ClampsInsteadOfWrapping) {
    EXPECT_EQ(deadlineAfter(1000, 500), 1500u);
    EXPECT_EQ(deadlineAfter(0xFFFFFF00u, 0xFFu), 0xFFFFFFFFu);
    EXPECT_EQ(deadlineAfter(0xFFFFFF00u, 0x200u), 0xFFFFFFFFu);
    EXPECT_EQ(deadlineAfter(0xFFFFFFFFu, 1), 0xFFFFFFFFu);
}

TEST_F(PortServicesTest, BlocksGoOutAndComeBackWhole) {
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
    // A writer and a reader in one thread: send in pieces so the echo never stalls.
    std::vector<uint8_t> back;
    for (size_t at = 0; at < data.size(); at += 1000) {
        ASSERT_EQ(services.line.sendBytes(services.line.context, data.data() + at, 1000), 1000);
        auto got = readFor(1000);
        back.insert(back.end(), got.begin(), got.end());
    }
    EXPECT_EQ(back, data);
    EXPECT_EQ(services.line.sendByte(services.line.context, 0x1A), 1);
    EXPECT_EQ(services.line.readByte(services.line.context, 5000), 0x1A);
}

TEST_F(PortServicesTest, ReadTimesOutWithNothingOnTheLine) {
    uint32_t start = services.line.ticks(services.line.context);
    EXPECT_EQ(services.line.readByte(services.line.context, 200), -1);
    EXPECT_GE(services.line.ticks(services.line.context) - start, 200u);
    EXPECT_EQ(services.line.inputWaiting(services.line.context), 0);
}

TEST_F(PortServicesTest, InputWaitingAndFlushReceive) {
    services.line.sendBytes(services.line.context, reinterpret_cast<const uint8_t*>("abc"), 3);
    ASSERT_EQ(services.line.readByte(services.line.context, 5000), 'a');
    services.line.sleepMs(services.line.context, 100);
    EXPECT_EQ(services.line.inputWaiting(services.line.context), 1);
    services.line.flushReceive(services.line.context);
    EXPECT_EQ(services.line.inputWaiting(services.line.context), 0);
    EXPECT_EQ(services.line.readByte(services.line.context, 100), -1);
    services.line.drain(services.line.context);
}

// A quit message seen by any wait sets the cancel flag; reads then give up at once and
// the block send stops.
TEST_F(PortServicesTest, QuitMessageCancels) {
    PostQuitMessage(0);
    EXPECT_EQ(services.line.cancelled(services.line.context), 0);
    EXPECT_EQ(services.line.readByte(services.line.context, 60000), -1);
    EXPECT_EQ(services.line.cancelled(services.line.context), 1);
    EXPECT_EQ(services.line.readByte(services.line.context, 60000), -1);
    link.cancelFlag = 0;
    EXPECT_EQ(services.line.readByte(services.line.context, 100), -1);
}

}  // namespace
}  // namespace orv::xfer

// The driver's side of a terminal's size: a telnet peer that asked for the window size
// (NAWS) gets the opener's size, and each change after it; a program port's pty starts
// at the opener's size.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "comm/virtual/telnet_codec.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "support/spec_port_fixture.h"

namespace {

using orvtest::pumpUntil;
using Bytes = std::vector<uint8_t>;
constexpr int16_t kPortNumber = 22;

using Listener = orvtest::LoopbackServer;

std::string naws(uint16_t columns, uint16_t rows) {
    using namespace orv::telnet;
    const uint8_t b[] = {IAC,
                         SB,
                         optWindowSize,
                         static_cast<uint8_t>(columns >> 8),
                         static_cast<uint8_t>(columns),
                         static_cast<uint8_t>(rows >> 8),
                         static_cast<uint8_t>(rows),
                         IAC,
                         SE};
    return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

class TerminalSizeDriverTest : public orvtest::SpecPortTest<kPortNumber> {};

TEST_F(TerminalSizeDriverTest, TelnetReportsTheOpenersSizeAndItsChanges) {
    Listener server;
    SetCommOpenTerminal(nullptr, 30, 100);
    ASSERT_GE(open("telnet:127.0.0.1:" + std::to_string(server.port)), 0) << CommOpenErrorText();
    int fd = server.take();
    ASSERT_GE(fd, 0);
    using namespace orv::telnet;
    const uint8_t ask[] = {IAC, DO, optWindowSize};
    ASSERT_EQ(send(fd, ask, sizeof ask, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof ask));
    std::string wire;
    auto wireHas = [&](const std::string& what) {
        return pumpUntil([&] {
            char buf[512];
            pollfd p{fd, POLLIN, 0};
            while (poll(&p, 1, 0) == 1) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                wire.append(buf, static_cast<size_t>(n));
            }
            return wire.find(what) != std::string::npos;
        });
    };
    EXPECT_TRUE(wireHas(naws(100, 30))) << "the size at open, not a fixed 80 x 25";
    ASSERT_EQ(SetCommTerminalSize(id, 40, 132), 0);
    EXPECT_TRUE(wireHas(naws(132, 40))) << "a change is reported at once";
    size_t before = wire.size();
    ASSERT_EQ(SetCommTerminalSize(id, 40, 132), 0);
    pumpUntil([] { return false; }, 10);
    wireHas("");
    EXPECT_EQ(wire.size(), before) << "the same size again says nothing";
    EXPECT_EQ(SetCommTerminalSize(id, 0, 132), -1);
    EXPECT_EQ(SetCommTerminalSize(99, 40, 132), -1);
    close(fd);
}

TEST(TelnetWindowSize, SentOnlyOnceTheFarEndAskedAndOnlyWhenItChanges) {
    using namespace orv::telnet;
    Session s;
    Bytes opening, wire;
    startSession(s, roleClient, nullptr, opening);
    setWindowSize(s, 120, 40, wire);
    EXPECT_TRUE(wire.empty()) << "not asked for yet";
    const uint8_t ask[] = {IAC, DO, optWindowSize};
    uint8_t data[8];
    Bytes reply;
    decode(s, ask, sizeof ask, data, reply);
    std::string answered(reply.begin(), reply.end());
    EXPECT_NE(answered.find(naws(120, 40)), std::string::npos) << "the size kept before the question";
    setWindowSize(s, 120, 40, wire);
    EXPECT_TRUE(wire.empty());
    setWindowSize(s, 255, 300, wire);
    // 255 is doubled inside the subnegotiation.
    const uint8_t want[] = {IAC, SB, optWindowSize, 0, 255, 255, 1, 44, IAC, SE};
    EXPECT_EQ(wire, Bytes(want, want + sizeof want));
}

TEST_F(TerminalSizeDriverTest, ProgramPortStartsAtTheOpenersSizeAndType) {
    SetCommOpenTerminal("xterm", 33, 101);
    ASSERT_GE(open("exec:sh -c \"echo $TERM $(stty size)\""), 0) << CommOpenErrorText();
    std::string got;
    pumpUntil([&] {
        char buf[256];
        int16_t n;
        while ((n = ReadComm(id, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got.find('\n') != std::string::npos;
    });
    EXPECT_EQ(got.substr(0, got.find('\r')), "xterm 33 101");
    // The next open is told nothing: the defaults again.
    CloseComm(id);
    ASSERT_GE(open("exec:sh -c \"echo $TERM $(stty size)\""), 0) << CommOpenErrorText();
    got.clear();
    pumpUntil([&] {
        char buf[256];
        int16_t n;
        while ((n = ReadComm(id, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got.find('\n') != std::string::npos;
    });
    EXPECT_EQ(got.substr(0, got.find('\r')), "ansi 24 80");
}

}  // namespace

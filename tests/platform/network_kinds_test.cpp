// The network kinds through the comm driver, on loopback and the real clock: raw tcp,
// telnet (negotiation, IAC both ways, the far end leaving) and the virtual modem
// (commands, dialling an alias, results by how the dial ends, the escape, DTR, ring
// and answer), each seen as the control sees a port: ReadComm, WriteComm, the line
// bits and the events.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <fstream>
#include <random>
#include <string>

#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "support/bbs_process.h"
#include "support/peer_process.h"
#include "support/loopback_server.h"
#include "support/pump.h"
#include "support/spec_port_fixture.h"
#include "support/read_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int16_t kPortNumber = 21;

using orvtest::pumpUntil;

void pumpFor(int ms) {
    DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    pumpUntil([&] { return static_cast<int32_t>(GetTickCount() - end) >= 0; }, ms / 5 + 10);
}

// The modem's own times (guard times, the carrier wait, the ring cadence) on the
// virtual clock, which moves as the message loop waits, the modem looking at each
// step; real time again afterwards, for what a real peer must do.
struct ModemTime {
    ModemTime() { orv::headless::useVirtualClock(true, GetTickCount()); }
    ~ModemTime() { orv::headless::useVirtualClock(false); }
};

using Server = orvtest::LoopbackServer;

// A port number nothing listens on.
uint16_t closedPort() {
    Server s;
    return s.port;  // closed again when s goes
}

std::string received(int16_t id) {
    std::string got;
    char buf[512];
    int16_t n;
    while ((n = ReadComm(id, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    return got;
}

// Reads the port until text has arrived; everything read is kept in *seen.
bool readUntil(int16_t id, const std::string& text, std::string* seen, int rounds = 1000) {
    return pumpUntil(
        [&] {
            *seen += received(id);
            return seen->find(text) != std::string::npos;
        },
        rounds);
}

bool sendAll(int fd, const std::string& s) {
    return send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// What the peer socket gets within the message loop's time, until it holds want bytes.
std::string peerReads(int fd, size_t want) {
    std::string got;
    pumpUntil([&] {
        char buf[8192];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got.size() >= want;
    });
    return got;
}

BYTE lines(int16_t id) { return SetCommEventMask(id, 0x34F8)->modemStatus; }

std::string binaryData(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 16 == 15 ? 0xFF : rng());
    return s;
}

bool writeAll(int16_t id, const std::string& s) {
    size_t at = 0;
    return pumpUntil([&] {
        while (at < s.size()) {
            int16_t chunk = static_cast<int16_t>(std::min<size_t>(1024, s.size() - at));
            int16_t put = WriteComm(id, s.data() + at, chunk);
            if (put < 0) {
                COMSTAT st;
                GetCommError(id, &st);
                put = static_cast<int16_t>(-put);
            }
            at += static_cast<size_t>(put);
            if (put < chunk) return false;
        }
        return true;
    });
}

class NetworkKindTest : public orvtest::SpecPortTest<kPortNumber> {};

TEST_F(NetworkKindTest, SpecsThatCannotOpenSayWhy) {
    const struct {
        std::string spec;
        const char* reason;
    } cases[] = {
        {"tcp:127.0.0.1:" + std::to_string(closedPort()), "refused"},
        {"telnet:127.0.0.1:" + std::to_string(closedPort()), "refused"},
        {"tcp:127.0.0.1", "not HOST:PORT"},
        {"tcp:127.0.0.1:99999", "not HOST:PORT"},
        {"tcp:", "no HOST:PORT"},
        {"tcp:127.0.0.1:23 speed=2400", "no settings"},
        {"telnet:127.0.0.1:23 colour=red", "not a setting"},
        {"modem speed=fast", "not a setting"},
        {"modem listen=nowhere:0x", "not HOST:PORT"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(open(c.spec), 0) << c.spec;
        EXPECT_NE(std::string(CommOpenErrorText()).find(c.reason), std::string::npos)
            << c.spec << ": " << CommOpenErrorText();
        id = -1;
    }
}

TEST_F(NetworkKindTest, TcpIsARawStreamWithCarrierWhileConnected) {
    Server server;
    ASSERT_GE(open("tcp:127.0.0.1:" + std::to_string(server.port)), 0) << CommOpenErrorText();
    int peer = server.take();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(lines(id) & (MSR_RLSD | MSR_CTS | MSR_DSR), MSR_RLSD | MSR_CTS | MSR_DSR);
    std::string out = binaryData(20000, 1);
    ASSERT_TRUE(writeAll(id, out));
    EXPECT_EQ(peerReads(peer, out.size()), out) << "every byte as it is, 0xFF and CR too";
    std::string in = binaryData(20000, 2) + "\r\n\xFF\xFF";
    ASSERT_TRUE(sendAll(peer, in));
    std::string got;
    ASSERT_TRUE(pumpUntil([&] { return (got += received(id)).size() >= in.size(); }));
    EXPECT_EQ(got, in);

    GetCommEventMask(id, static_cast<int16_t>(EV_RLSD));
    sendAll(peer, "last words");
    close(peer);
    ASSERT_TRUE(pumpUntil([&] { return !(lines(id) & MSR_RLSD); })) << "the far end left: carrier drops";
    EXPECT_TRUE(GetCommEventMask(id, static_cast<int16_t>(EV_RLSD)) & EV_RLSD);
    std::string tail;
    pumpUntil([&] { return (tail += received(id)).size() >= 10; });
    EXPECT_EQ(tail, "last words") << "what came before the end is still read";
}

// The far side of a telnet port: our own answering side of the codec.
struct TelnetPeer {
    int fd = -1;
    orv::telnet::Session session;
    Bytes data;
    explicit TelnetPeer(int s) : fd(s) {
        Bytes opening;
        orv::telnet::startSession(session, orv::telnet::roleServer, nullptr, opening);
        send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
    }
    void pump() {
        uint8_t wire[8192];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            ssize_t n = recv(fd, wire, sizeof wire, 0);
            if (n <= 0) return;
            size_t at = data.size();
            data.resize(at + static_cast<size_t>(n));
            Bytes reply;
            data.resize(at + orv::telnet::decode(session, wire, static_cast<size_t>(n), data.data() + at, reply));
            if (!reply.empty()) send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }
    void write(const std::string& s) {
        Bytes wire;
        orv::telnet::encode(session, reinterpret_cast<const uint8_t*>(s.data()), s.size(), wire);
        send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    }
    void writeWire(const Bytes& wire) { send(fd, wire.data(), wire.size(), MSG_NOSIGNAL); }
    bool settled() {
        pump();
        return orv::telnet::binaryIn(session) && orv::telnet::binaryOut(session);
    }
};

TEST_F(NetworkKindTest, TelnetCarriesEveryByteBothWaysAndNamesItsTerminal) {
    Server server;
    ASSERT_GE(open("telnet:127.0.0.1:" + std::to_string(server.port) + " term=VT100"), 0) << CommOpenErrorText();
    int fd = server.take();
    ASSERT_GE(fd, 0);
    TelnetPeer peer(fd);
    ASSERT_TRUE(pumpUntil([&] { return peer.settled(); })) << "binary both ways";
    using namespace orv::telnet;
    peer.writeWire({IAC, DO, optTerminalType, IAC, SB, optTerminalType, ttypeSend, IAC, SE, IAC, DO, optWindowSize});
    Bytes ttype = {IAC, SB, optTerminalType, ttypeIs, 'V', 'T', '1', '0', '0', IAC, SE};
    Bytes naws = {IAC, SB, optWindowSize, 0, 80, 0, 25, IAC, SE};
    // The answers are negotiation: the peer's decoder eats them, so look on the wire.
    std::string wire;
    ASSERT_TRUE(pumpUntil([&] {
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            wire.append(buf, static_cast<size_t>(n));
        }
        return wire.find(std::string(ttype.begin(), ttype.end())) != std::string::npos &&
               wire.find(std::string(naws.begin(), naws.end())) != std::string::npos;
    })) << "TERMINAL-TYPE VT100 and the window size 80 x 25";

    std::string out = binaryData(30000, 3);
    ASSERT_TRUE(writeAll(id, out));
    ASSERT_TRUE(pumpUntil([&] {
        peer.pump();
        return peer.data.size() >= out.size();
    }));
    EXPECT_EQ(std::string(peer.data.begin(), peer.data.end()), out) << "IAC doubled on the way out";
    std::string in = binaryData(30000, 4);
    peer.write(in);
    std::string got;
    ASSERT_TRUE(pumpUntil([&] { return (got += received(id)).size() >= in.size(); }));
    EXPECT_EQ(got, in) << "IAC undoubled on the way in";

    EXPECT_TRUE(lines(id) & MSR_RLSD);
    GetCommEventMask(id, static_cast<int16_t>(EV_RLSD));
    peer.write("bye\r\n");
    close(fd);
    ASSERT_TRUE(pumpUntil([&] { return !(lines(id) & MSR_RLSD); }));
    EXPECT_TRUE(GetCommEventMask(id, static_cast<int16_t>(EV_RLSD)) & EV_RLSD) << "event 5 on the way";
    std::string tail;
    pumpUntil([&] { return (tail += received(id)).size() >= 5; });
    EXPECT_EQ(tail, "bye\r\n");
    // Once the driver has seen the line go (its thread ends its side after the data),
    // nothing goes out any more.
    ASSERT_TRUE(pumpUntil([&] {
        COMSTAT st;
        GetCommError(id, &st);
        return lines(id) == 0;
    }));
    EXPECT_EQ(WriteComm(id, "x", 1), 0) << "nothing goes out on a line that is gone";
}

// A reader that does not keep up holds the far end back: the port's thread stops
// taking from the connection rather than buffering without bound, and what comes
// later, read a few bytes at a time (less than any decoded run), is every byte in
// order with every doubled IAC undone. On a telnet port and on the modem's call.
TEST_F(NetworkKindTest, SlowReaderHoldsTheFarEndBackAndLosesNothing) {
    for (bool modem : {false, true}) {
        SCOPED_TRACE(modem ? "modem" : "telnet");
        Server server;
        std::string address = "127.0.0.1:" + std::to_string(server.port);
        ASSERT_GE(open(modem ? "modem" : "telnet:" + address), 0) << CommOpenErrorText();
        if (modem) {
            ASSERT_TRUE(writeAll(id, "ATE0DT" + address + "\r"));
        }
        int fd = server.take();
        ASSERT_GE(fd, 0);
        TelnetPeer peer(fd);
        ASSERT_TRUE(pumpUntil([&] { return peer.settled(); })) << "binary both ways";
        std::string got;
        if (modem) {
            const std::string connect = "CONNECT 9600\r\n";
            ASSERT_TRUE(readUntil(id, connect, &got)) << got;
            got.erase(0, got.find(connect) + connect.size());
        }
        const std::string in = binaryData(24u << 20, 5);
        Bytes wire;
        orv::telnet::encode(peer.session, reinterpret_cast<const uint8_t*>(in.data()), in.size(), wire);
        // Nobody reads the port: the peer fills what the kernels and the thread take.
        size_t sent = 0;
        int stalls = 0;
        while (sent < wire.size() && stalls < 20) {
            ssize_t n = send(fd, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                stalls = 0;
            } else {
                ++stalls;
                pumpFor(10);
            }
        }
        EXPECT_LT(sent, wire.size()) << "the connection stopped taking bytes while nobody read";
        char small[7];
        ASSERT_TRUE(pumpUntil(
            [&] {
                int16_t n;
                while ((n = ReadComm(id, small, sizeof small)) > 0) got.append(small, static_cast<size_t>(n));
                if (sent < wire.size()) {
                    ssize_t w = send(fd, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (w > 0) sent += static_cast<size_t>(w);
                }
                return got.size() >= in.size();
            },
            100000));
        EXPECT_TRUE(got == in) << "the stream arrived whole and in order (" << got.size() << " of " << in.size() << ")";
        close(fd);
        CloseComm(id);
        id = -1;
    }
}

// The virtual modem with a ports file whose alias names the demo board.
class VirtualModemTest : public NetworkKindTest {
protected:
    void SetUp() override {
        NetworkKindTest::SetUp();
        ASSERT_TRUE(bbs.start());
        char dir[] = "/tmp/orvane-modem-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        config = dir;
        ASSERT_EQ(std::system(("mkdir -p " + config + "/orvane").c_str()), 0);
        std::ofstream(config + "/orvane/ports") << "5551234=127.0.0.1:" << bbs.port << "\n"
                                                << "5550000=127.0.0.1:" << closedPort() << "\n";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    void TearDown() override {
        NetworkKindTest::TearDown();
        unsetenv("XDG_CONFIG_HOME");
        std::system(("rm -rf '" + config + "'").c_str());
    }
    // Sends a command and reads until the text (kept in seen).
    bool command(const std::string& line, const std::string& answer) {
        seen.clear();
        return writeAll(id, line) && readUntil(id, answer, &seen);
    }
    orvtest::BbsProcess bbs;
    std::string config;
    std::string seen;
};

TEST_F(VirtualModemTest, CommandsDialAliasLogInAndHangUpWithDtr) {
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    EXPECT_FALSE(lines(id) & MSR_RLSD) << "no carrier before a call";
    EXPECT_EQ(lines(id) & (MSR_CTS | MSR_DSR), MSR_CTS | MSR_DSR);
    ASSERT_TRUE(command("ATZ\r", "OK\r\n"));
    EXPECT_EQ(seen, "ATZ\r\r\nOK\r\n") << "echo, then the result";
    ASSERT_TRUE(command("ATX4E1V1S7=60&C1\r", "OK\r\n"));
    ASSERT_TRUE(command("ATBOGUS\r", "ERROR\r\n"));
    ASSERT_TRUE(command("AT" + std::string(500, 'E') + "\r", "ERROR\r\n")) << "an over-long line";
    ASSERT_TRUE(command("ATE0\r", "OK\r\n"));

    GetCommEventMask(id, static_cast<int16_t>(EV_RLSD));
    ASSERT_TRUE(command("ATDT555-1234\r", "CONNECT 9600\r\n")) << seen;
    ASSERT_TRUE(pumpUntil([&] { return lines(id) & MSR_RLSD; }));
    EXPECT_TRUE(GetCommEventMask(id, static_cast<int16_t>(EV_RLSD)) & EV_RLSD);
    ASSERT_TRUE(readUntil(id, "login: ", &seen)) << seen;
    ASSERT_TRUE(command("guest\r", "password: "));
    ASSERT_TRUE(command("letmein\r", "Welcome, guest."));

    ASSERT_TRUE(readUntil(id, "Q to stop", &seen));
    ASSERT_TRUE(command("q", "Choice: "));
    // However short the drop, it hangs up (HANGUP itself holds DTR low for 500 ms).
    EscapeCommFunction(id, ECF_CLRDTR);
    EscapeCommFunction(id, ECF_SETDTR);
    ASSERT_TRUE(readUntil(id, "NO CARRIER", &seen)) << "DTR dropped under &D2 hangs up";
    EXPECT_TRUE(pumpUntil([&] { return !(lines(id) & MSR_RLSD); }));
    EXPECT_TRUE(GetCommEventMask(id, static_cast<int16_t>(EV_RLSD)) & EV_RLSD);
    ASSERT_TRUE(command("AT\r", "OK\r\n")) << "back in command mode";
}

TEST_F(VirtualModemTest, EscapeWithGuardTimeAndBackOnline) {
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0S12=5\r", "OK\r\n"));
    ASSERT_TRUE(command("ATDT5551234\r", "login: "));
    {
        ModemTime modemTime;
        pumpFor(200);
        ASSERT_TRUE(command("+++", "OK\r\n")) << "three escape characters between two guard times";
        EXPECT_TRUE(lines(id) & MSR_RLSD) << "the call stays up in command mode";
        ASSERT_TRUE(command("ATO\r", "CONNECT"));
    }
    ASSERT_TRUE(command("guest\r", "password: ")) << "online again: typing reaches the board";
    {
        ModemTime modemTime;
        pumpFor(200);
        ASSERT_TRUE(command("+++", "OK\r\n"));
        ASSERT_TRUE(command("ATH0\r", "OK\r\n"));
    }
    EXPECT_TRUE(pumpUntil([&] { return !(lines(id) & MSR_RLSD); }));
}

// A paced line still has the far end's bytes queued when the escape comes: the modem's
// OK and its answers in command mode come ahead of them, and they follow, all of them,
// once ATO puts the call back online.
TEST_F(VirtualModemTest, CommandModeAnswersGoAheadOfTheCallsQueuedBytes) {
    ASSERT_GE(open("modem speed=2400"), 0) << CommOpenErrorText();
    Server far;
    ASSERT_TRUE(command("ATS12=5\r", "OK\r\n"));
    ASSERT_TRUE(writeAll(id, "ATDT127.0.0.1:" + std::to_string(far.port) + "\r"));
    int peer = far.take();
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(readUntil(id, "CONNECT 2400\r\n", &seen)) << seen;
    const std::string burst(6000, 'x');  // 25 s at 2400 bits/s
    ASSERT_TRUE(sendAll(peer, burst));
    std::string data;
    ASSERT_TRUE(readUntil(id, "x", &data));
    {
        ModemTime modemTime;
        pumpFor(200);
        ASSERT_TRUE(command("+++", "\r\nOK\r\n"));
        data += seen.substr(0, seen.find("\r\nOK\r\n"));
        EXPECT_LT(data.size(), burst.size()) << "the OK did not wait behind the call's bytes";
        ASSERT_TRUE(command("ATI\r", "OK\r\n"));
        EXPECT_EQ(seen.find("ATI\r"), 0u) << seen;
        EXPECT_NE(seen.find("Orvane virtual modem"), std::string::npos) << seen;
        EXPECT_EQ(seen.find('x'), std::string::npos) << "the call's bytes wait in command mode";
        ASSERT_TRUE(command("ATO\r", "CONNECT 2400\r\n"));
        EXPECT_EQ(seen.find("ATO\r\r\nCONNECT 2400\r\n"), 0u) << seen;
        std::string after = seen.substr(seen.find("CONNECT 2400\r\n") + 14);
        EXPECT_TRUE(pumpUntil(
            [&] {
                after += received(id);
                return data.size() + after.size() >= burst.size();
            },
            100000));
        EXPECT_EQ(data + after, burst) << "every byte of the call, in order, once online again";
    }
    close(peer);
}

TEST_F(VirtualModemTest, HowADialEnds) {
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0\r", "OK\r\n"));
    const struct {
        std::string dialled;
        const char* result;
    } cases[] = {
        {"5550000", "BUSY"},  // the alias names a closed port
        {"127.0.0.1:" + std::to_string(closedPort()), "BUSY"},
        {"no-such-host.invalid", "NO DIALTONE"},  // does not resolve
        {"bad host name", "NO DIALTONE"},         // not a host at all
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(command("ATDT" + c.dialled + "\r", std::string(c.result) + "\r\n")) << c.dialled << ": " << seen;
        EXPECT_FALSE(lines(id) & MSR_RLSD) << c.dialled;
    }
    // A host whose queue of connections is full never answers: NO ANSWER after S7.
    Server full;
    listen(full.fd, 0);
    int waiting[2];
    for (int& w : waiting) {
        w = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(full.port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ASSERT_TRUE(command("ATS7=1\r", "OK\r\n"));
    {
        ModemTime modemTime;
        EXPECT_TRUE(command("ATDT127.0.0.1:" + std::to_string(full.port) + "\r", "NO ANSWER\r\n")) << seen;
    }
    for (int w : waiting) close(w);
    // The far end hanging up is NO CARRIER.
    ASSERT_TRUE(command("ATDT5551234\r", "login: "));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(command("nobody\r", "password: ")) << i;
        ASSERT_TRUE(command("wrong\r", "Login incorrect.")) << i;
    }
    ASSERT_TRUE(readUntil(id, "NO CARRIER\r\n", &seen)) << seen;
    EXPECT_FALSE(lines(id) & MSR_RLSD);
}

// The ports file is read again at each dial: an alias written while the port is
// open reaches its host, one taken out no longer does.
TEST_F(VirtualModemTest, AliasesAsTheyAreAtTheDial) {
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0\r", "OK\r\n"));
    ASSERT_TRUE(command("ATDT5557777\r", "NO DIALTONE\r\n")) << "no alias yet: " << seen;
    std::ofstream(config + "/orvane/ports", std::ios::app) << "5557777=127.0.0.1:" << bbs.port << "\n";
    ASSERT_TRUE(command("ATDT555-7777\r", "login: ")) << "the alias added meanwhile: " << seen;
    EscapeCommFunction(id, ECF_CLRDTR);
    EscapeCommFunction(id, ECF_SETDTR);
    ASSERT_TRUE(readUntil(id, "NO CARRIER", &seen)) << "hung up by DTR";
    std::ofstream(config + "/orvane/ports", std::ios::trunc) << "COM1=modem\n";
    EXPECT_TRUE(command("ATDT5551234\r", "NO DIALTONE\r\n")) << "the alias taken out: " << seen;
}

TEST_F(VirtualModemTest, RingsForACallerAndAnswers) {
    uint16_t port = closedPort();
    ASSERT_GE(open("modem listen=127.0.0.1:" + std::to_string(port)), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0\r", "OK\r\n"));
    GetCommEventMask(id, static_cast<int16_t>(EV_RING | EV_RINGTE));
    orvtest::BbsCaller caller;
    ASSERT_TRUE(caller.dial(port));
    ASSERT_TRUE(readUntil(id, "RING\r\n", &seen));
    EXPECT_TRUE(pumpUntil([&] { return GetCommEventMask(id, static_cast<int16_t>(EV_RING)) & EV_RING; }));
    ASSERT_TRUE(command("ATA\r", "CONNECT 9600\r\n"));
    EXPECT_TRUE(lines(id) & MSR_RLSD);
    EXPECT_TRUE(pumpUntil([&] { return GetCommEventMask(id, static_cast<int16_t>(EV_RINGTE)) & EV_RINGTE; }))
        << "answering ends the ring: its trailing edge, the control's event 6";
    ASSERT_TRUE(writeAll(id, "welcome, caller\r\n"));
    EXPECT_TRUE(caller.waitFor("welcome, caller"));
    caller.type("hello, modem");
    ASSERT_TRUE(readUntil(id, "hello, modem", &seen));
    close(caller.fd);
    caller.fd = -1;
    ASSERT_TRUE(readUntil(id, "NO CARRIER", &seen));
}

// A caller rings in the line's cadence, one RING every six seconds, and S0 answers on
// the ring it names.
TEST_F(VirtualModemTest, RingsInTheCadenceUntilS0Answers) {
    uint16_t port = closedPort();
    ASSERT_GE(open("modem listen=127.0.0.1:" + std::to_string(port)), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0S0=2\r", "OK\r\n"));
    // The first ring comes at the call, no earlier than this; the virtual clock goes on
    // from the real one, so a whole cycle later is at least six seconds on from here.
    DWORD beforeTheCall = GetTickCount();
    orvtest::BbsCaller caller;
    ASSERT_TRUE(caller.dial(port));
    ASSERT_TRUE(readUntil(id, "RING\r\n", &seen));
    seen.clear();
    ModemTime modemTime;
    ASSERT_TRUE(readUntil(id, "CONNECT 9600\r\n", &seen)) << seen;
    EXPECT_EQ(seen, "\r\nRING\r\n\r\nCONNECT 9600\r\n") << "the second ring, then the answer";
    EXPECT_GE(GetTickCount() - beforeTheCall, 6000u) << "a whole ring cycle went by";
    EXPECT_TRUE(lines(id) & MSR_RLSD);
}

// Whether the far end closed a caller's connection within the message loop's time.
bool closedOnCaller(orvtest::BbsCaller& caller) {
    return pumpUntil([&] {
        pollfd p{caller.fd, POLLIN, 0};
        while (poll(&p, 1, 0) == 1) {
            char buf[4096];
            if (recv(caller.fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    });
}

TEST_F(VirtualModemTest, TheComputersCallComesBeforeAnyCaller) {
    uint16_t port = closedPort();
    ASSERT_GE(open("modem listen=127.0.0.1:" + std::to_string(port)), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0S0=1\r", "OK\r\n"));
    ASSERT_TRUE(command("ATS0=0\r", "OK\r\n"));
    orvtest::BbsCaller ringing;
    ASSERT_TRUE(ringing.dial(port));
    ASSERT_TRUE(readUntil(id, "RING\r\n", &seen));
    ASSERT_TRUE(command("ATDT5551234\r", "login: ")) << "dialling out while a caller rings: " << seen;
    EXPECT_TRUE(closedOnCaller(ringing)) << "the ringing caller is turned away";
    orvtest::BbsCaller busy;
    ASSERT_TRUE(busy.dial(port));
    EXPECT_TRUE(closedOnCaller(busy)) << "a caller during the call is busy";
    ASSERT_TRUE(command("guest\r", "password: ")) << "the call goes on";
    EXPECT_EQ(seen.find("RING"), std::string::npos) << seen;
    EXPECT_TRUE(lines(id) & MSR_RLSD);
    EXPECT_FALSE(lines(id) & MSR_RING);
}

// A host that never answers: its queue of connections is full, so a connect to it
// waits until given up.
struct SilentHost {
    Server server;
    int waiting[2] = {-1, -1};
    SilentHost() {
        listen(server.fd, 0);
        for (int& w : waiting) {
            w = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(server.port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            connect(w, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
    }
    ~SilentHost() {
        for (int w : waiting) close(w);
    }
    std::string number() const { return "127.0.0.1:" + std::to_string(server.port); }
};

int threadsNow() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
}

TEST_F(VirtualModemTest, AbandonedDialsLeaveNoThreads) {
    SilentHost host;
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0\r", "OK\r\n"));
    const std::string dialAndAbort = "ATDT" + host.number() + "\rx";  // a key gives the dial up
    ASSERT_TRUE(command(dialAndAbort, "NO CARRIER\r\n")) << seen;
    int before = threadsNow();
    constexpr int kCycles = 3000, kBatch = 100;
    for (int done = 0; done < kCycles; done += kBatch) {
        std::string batch;
        for (int i = 0; i < kBatch; ++i) batch += dialAndAbort;
        seen.clear();
        ASSERT_TRUE(writeAll(id, batch)) << done;
        ASSERT_TRUE(pumpUntil([&] { return count(seen += received(id), "NO CARRIER") == kBatch; }))
            << done << ": " << seen;
    }
    EXPECT_LE(threadsNow(), before + 1) << "one dial at a time: an abandoned dial is given up, not left running";
    ASSERT_TRUE(command("ATDT5551234\r", "login: ")) << "the modem still dials: " << seen;
}

// Under a thread limit the dial fails as a dial does (NO CARRIER), in a child process
// that cannot start one more thread.
TEST_F(VirtualModemTest, NoThreadForTheDialIsAFailedDial) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        orv::setPortSpec(kPortNumber, "modem");
        int16_t port = OpenComm(("COM" + std::to_string(kPortNumber)).c_str(), 4096, 4096);
        if (port < 0) _exit(2);
        // A thread limit does not bind root: the child becomes nobody first.
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(3);
        rlimit one{1, 1};
        if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(4);
        std::string got;
        if (!writeAll(port, "ATE0DT5551234\r") || !readUntil(port, "NO CARRIER\r\n", &got)) _exit(5);
        if (!writeAll(port, "AT\r") || !readUntil(port, "OK\r\n", &got)) _exit(6);  // the modem goes on
        CloseComm(port);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A peer program on a socketpair, its stream relayed to the port with ReadComm and
// WriteComm as a transfer server would, starting with what was read already (early);
// returns its exit status.
int relayThroughPort(int16_t id, const std::string& dir, const std::vector<std::string>& words,
                     const std::string& early) {
    orvtest::Peer peer = orvtest::spawnPeer(words, dir, "/dev/null");
    send(peer.ourFd, early.data(), early.size(), MSG_NOSIGNAL);
    std::string pending;  // from the program, not yet taken by the port
    bool open = true;
    pumpUntil(
        [&] {
            char buf[4096];
            int16_t n;
            while ((n = ReadComm(id, buf, sizeof buf)) > 0) send(peer.ourFd, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
            pollfd p{peer.ourFd, POLLIN, 0};
            while (open && pending.size() < 65536 && poll(&p, 1, 0) == 1) {
                ssize_t got = read(peer.ourFd, buf, sizeof buf);
                if (got <= 0) open = false;
                else pending.append(buf, static_cast<size_t>(got));
            }
            while (!pending.empty()) {
                int16_t chunk = static_cast<int16_t>(std::min<size_t>(pending.size(), 1024));
                int16_t put = WriteComm(id, pending.data(), chunk);
                if (put < 0) {
                    COMSTAT st;
                    GetCommError(id, &st);
                    put = static_cast<int16_t>(-put);
                }
                pending.erase(0, static_cast<size_t>(put));
                if (put < chunk) break;
            }
            return !open && pending.empty();
        },
        3000);
    close(peer.ourFd);  // the program sees the end of its input, then ends
    peer.ourFd = -1;
    return orvtest::waitPeer(peer, 30000);
}

TEST_F(VirtualModemTest, ZmodemDownloadFromTheBoard) {
    const std::string file = binaryData(200000, 5);
    std::ofstream(bbs.files + "/board.bin", std::ios::binary) << file;
    char local[] = "/tmp/orvane-modem-rx-XXXXXX";
    ASSERT_NE(mkdtemp(local), nullptr);
    ASSERT_GE(open("modem"), 0) << CommOpenErrorText();
    ASSERT_TRUE(command("ATE0DT5551234\r", "login: "));
    ASSERT_TRUE(command("guest\r", "password: "));
    ASSERT_TRUE(command("letmein\r", "Q to stop"));
    ASSERT_TRUE(command("q", "Choice: "));
    ASSERT_TRUE(command("1", "File name: "));
    ASSERT_TRUE(command("board.bin\r", "start your side now.\r\n"));
    const std::string marker = "start your side now.\r\n";
    std::string early = seen.substr(seen.find(marker) + marker.size());
    EXPECT_EQ(relayThroughPort(id, local, {"rz", "-b", "-R", "-R"}, early), 0);
    EXPECT_EQ(orvtest::readFile(std::string(local) + "/board.bin"), file) << "every byte through modem and telnet";
    EXPECT_TRUE(readUntil(id, "Transfer finished.", &seen));
    std::system(("rm -rf '" + std::string(local) + "'").c_str());
}

}  // namespace

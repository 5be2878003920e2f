// The modem state machine alone, on a clock the test turns: commands and results,
// dialling and its outcomes, the escape, DTR, carrier and ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/virtual/hayes_modem.h"

namespace {

using namespace orv::hayes;

struct Line {
    Modem m;
    uint32_t now = 0xFFFFF000u;  // near the wrap, so every time sum crosses it soon
    std::string dte, net;
    std::vector<Request> requests;

    explicit Line(uint32_t speed = 9600) { reset(m, speed); }
    void collect(Output& out) {
        dte.append(out.toDte.begin(), out.toDte.end());
        net.append(out.toNet.begin(), out.toNet.end());
        requests.insert(requests.end(), out.requests.begin(), out.requests.end());
    }
    Line& type(const std::string& s) {
        Output out;
        fromComputer(m, reinterpret_cast<const uint8_t*>(s.data()), s.size(), now, out);
        collect(out);
        return *this;
    }
    Line& wait(uint32_t ms) {
        // In steps, as a driver would tick.
        for (uint32_t step = 0; step < ms; step += 10) {
            now += ms - step < 10 ? ms - step : 10;
            Output out;
            tick(m, now, out);
            collect(out);
        }
        return *this;
    }
    template <typename F>
    Line& event(F f) {
        Output out;
        f(out);
        collect(out);
        return *this;
    }
    std::string takeDte() { return std::exchange(dte, ""); }
    std::vector<Request> takeRequests() { return std::exchange(requests, {}); }
    // Quiet echo, then connected to a dialled host.
    Line& connected() {
        type("ATE0\r");
        type("ATDTbbs.example.org\r");
        event([&](Output& o) { dialEnded(m, dialConnected, now, o); });
        takeDte();
        takeRequests();
        return *this;
    }
};

struct CommandCase {
    const char* typed;
    const char* shown;  // with echo off
};

TEST(HayesCommands, ResultsOfCommandLines) {
    const CommandCase cases[] = {
        {"AT\r", "\r\nOK\r\n"},
        {"at\r", "\r\nOK\r\n"},
        {"aT\r", "\r\nOK\r\n"},
        {"noise before AT\r", "\r\nOK\r\n"},
        {"ATX4E0V1S7=60&C1\r", "\r\nOK\r\n"},  // the usual initialisation
        {"AT E0 Q0 X3 L2 M1 &K3 &S0\r", "\r\nOK\r\n"},
        {"ATV0\r", "0\r"},
        {"ATV0 FOO\r", "4\r"},
        {"ATQ1\r", ""},
        {"ATQ1 FOO\r", ""},
        {"ATFOO\r", "\r\nERROR\r\n"},
        {"ATX5\r", "\r\nERROR\r\n"},
        {"ATE2\r", "\r\nERROR\r\n"},
        {"AT&D4\r", "\r\nERROR\r\n"},
        {"AT&Q\r", "\r\nERROR\r\n"},
        {"AT&\r", "\r\nERROR\r\n"},
        {"ATS7=30S7?\r", "\r\n030\r\n\r\nOK\r\n"},
        {"ATS2?\r", "\r\n043\r\n\r\nOK\r\n"},
        {"ATS12?S0?\r", "\r\n050\r\n\r\n000\r\n\r\nOK\r\n"},
        {"ATS0=256\r", "\r\nERROR\r\n"},
        {"ATS39=1\r", "\r\nOK\r\n"},
        {"ATS40=1\r", "\r\nERROR\r\n"},
        {"ATS99999999999=1\r", "\r\nERROR\r\n"},
        {"ATI\r", "\r\nOrvane virtual modem\r\n\r\nOK\r\n"},
        {"ATI9\r", "\r\nERROR\r\n"},
        {"ATO\r", "\r\nNO CARRIER\r\n"},
        {"ATH0\r", "\r\nOK\r\n"},
        {"ATH\r", "\r\nOK\r\n"},
        {"ATH2\r", "\r\nERROR\r\n"},
        {"ATD\r", "\r\nERROR\r\n"},
        {"ATDT   \r", "\r\nERROR\r\n"},
        {"ATFOO\b\b\b\r", "\r\nOK\r\n"},
        {"ATX9\b4\r", "\r\nOK\r\n"},
        {"ATZ\r", "\r\nOK\r\n"},
        {"AT&F\r", "\r\nOK\r\n"},
    };
    for (const CommandCase& c : cases) {
        Line line;
        line.type("ATE0\r").takeDte();
        line.type(c.typed);
        EXPECT_EQ(line.takeDte(), c.shown) << "typed " << c.typed;
        EXPECT_TRUE(line.requests.empty()) << "typed " << c.typed;
    }
}

TEST(HayesCommands, ProfileShown) {
    Line line;
    line.type("AT&V\r");
    EXPECT_EQ(line.takeDte(),
              "AT&V\r\r\nE1 Q0 V1 X4 &C1 &D2 S00:000 S02:043 S03:013 S04:010 S05:008 S07:050 S12:050\r\n\r\nOK\r\n");
}

TEST(HayesCommands, EchoRepeatAndOverlongLines) {
    Line line;
    line.type("AT\r");
    EXPECT_EQ(line.takeDte(), "AT\r\r\nOK\r\n");  // E1 by default: the command is echoed
    line.type("ATE0\r").takeDte();
    line.type("ATS7=45\r").takeDte();
    line.type("ATS7?\r");
    EXPECT_EQ(line.takeDte(), "\r\n045\r\n\r\nOK\r\n");
    line.type("A/");
    EXPECT_EQ(line.takeDte(), "\r\n045\r\n\r\nOK\r\n") << "A/ repeats the last line";
    // Far beyond the line buffer: refused, and not kept for A/.
    line.type("AT" + std::string(10000, 'E') + "\r");
    EXPECT_EQ(line.takeDte(), "\r\nERROR\r\n");
    line.type("A/");
    EXPECT_EQ(line.takeDte(), "\r\n045\r\n\r\nOK\r\n");
    // Exactly as long as the buffer is still a line.
    line.type("AT" + std::string(kMaxCommandLine - 2, ' ') + "S7?\r");
    EXPECT_EQ(line.takeDte(), "\r\nERROR\r\n") << "one character too many";
    line.type("AT" + std::string(kMaxCommandLine - 2, ' ') + "E0\r");
    EXPECT_EQ(line.takeDte(), "\r\nOK\r\n");
}

TEST(HayesCommands, ZRestoresTheStoredProfile) {
    Line line;
    line.type("ATE0V0\r").takeDte();
    line.type("ATZ\r");
    EXPECT_EQ(line.takeDte(), "\r\nOK\r\n") << "Z brings back words";
    line.type("AT\r");
    EXPECT_EQ(line.takeDte(), "AT\r\r\nOK\r\n") << "and echo";
    line.type("ATE0V0&W\r").takeDte();
    line.type("ATE1V1\r").takeDte();
    line.type("ATZ\r");
    EXPECT_EQ(line.takeDte(), "ATZ\r0\r") << "after &W, Z brings back what was written";
    line.type("AT&F\r");
    EXPECT_EQ(line.takeDte(), "\r\nOK\r\n");
}

TEST(HayesDial, DialRequestsTheTextAfterTheModifier) {
    const struct {
        const char* typed;
        const char* dialled;
    } cases[] = {
        {"ATDT5551234\r", "5551234"},
        {"ATDP 555-1234 \r", "555-1234"},
        {"ATD bbs.example.org:2323\r", "bbs.example.org:2323"},
        {"ATE0DTlocalhost\r", "localhost"},
        {"atdtBbs.Example.org\r", "Bbs.Example.org"},
    };
    for (const auto& c : cases) {
        Line line;
        line.type(c.typed);
        auto requests = line.takeRequests();
        ASSERT_EQ(requests.size(), 1u) << c.typed;
        EXPECT_EQ(requests[0].kind, requestDial) << c.typed;
        EXPECT_EQ(requests[0].dialled, c.dialled) << c.typed;
        EXPECT_EQ(line.m.phase, phaseDialling) << c.typed;
        EXPECT_FALSE(carrierDetect(line.m)) << c.typed;
    }
}

TEST(HayesDial, OutcomesByResultLevel) {
    const struct {
        DialOutcome outcome;
        const char* x;
        const char* shown;
    } cases[] = {
        {dialConnected, "X4", "\r\nCONNECT 2400\r\n"},
        {dialConnected, "X1", "\r\nCONNECT 2400\r\n"},
        {dialConnected, "X0", "\r\nCONNECT\r\n"},
        {dialConnected, "V0X4", "10\r"},
        {dialConnected, "V0X0", "1\r"},
        {dialRefused, "X4", "\r\nBUSY\r\n"},
        {dialRefused, "X3", "\r\nBUSY\r\n"},
        {dialRefused, "X2", "\r\nNO CARRIER\r\n"},
        {dialRefused, "V0", "7\r"},
        {dialNoRoute, "X4", "\r\nNO DIALTONE\r\n"},
        {dialNoRoute, "X2", "\r\nNO DIALTONE\r\n"},
        {dialNoRoute, "X3", "\r\nNO CARRIER\r\n"},
        {dialNoRoute, "V0", "6\r"},
        {dialFailed, "X4", "\r\nNO CARRIER\r\n"},
        {dialFailed, "V0", "3\r"},
    };
    for (const auto& c : cases) {
        Line line(2400);
        line.type(std::string("ATE0") + c.x + "\r").takeDte();
        line.type("ATDT5551234\r");
        EXPECT_EQ(line.takeDte(), "") << "no result before the outcome";
        line.event([&](Output& o) { dialEnded(line.m, c.outcome, line.now, o); });
        std::string label = std::string(c.x) + " outcome " + std::to_string(c.outcome);
        EXPECT_EQ(line.takeDte(), c.shown) << label;
        EXPECT_EQ(carrierDetect(line.m), c.outcome == dialConnected) << label;
        EXPECT_EQ(online(line.m), c.outcome == dialConnected) << label;
    }
}

TEST(HayesDial, NoAnswerAfterTheCarrierWait) {
    Line line;
    line.type("ATE0S7=5\r").takeDte();
    line.type("ATDT5551234\r").takeRequests();
    EXPECT_EQ(msUntilDue(line.m, line.now), 5000);
    line.wait(4990);
    EXPECT_EQ(line.takeDte(), "");
    line.wait(10);
    EXPECT_EQ(line.takeDte(), "\r\nNO ANSWER\r\n");
    auto requests = line.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, requestHangUp);
    // A late connection is not taken.
    line.event([&](Output& o) { dialEnded(line.m, dialConnected, line.now, o); });
    EXPECT_EQ(line.takeDte(), "");
    EXPECT_FALSE(carrierDetect(line.m));
}

TEST(HayesDial, AKeyGivesUpTheDialButALineFeedDoesNot) {
    Line line;
    line.type("ATE0\r").takeDte();
    line.type("ATDT5551234\r\n").takeRequests();
    EXPECT_EQ(line.takeDte(), "");
    EXPECT_EQ(line.m.phase, phaseDialling);
    line.type("\r\n");
    EXPECT_EQ(line.takeDte(), "\r\nNO CARRIER\r\n");
    auto requests = line.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, requestHangUp);
    line.type("AT\r");
    EXPECT_EQ(line.takeDte(), "\r\nOK\r\n");
}

TEST(HayesOnline, DataPassesAndCommandsAreData) {
    Line line;
    line.connected();
    line.type("ATH0\r+hello+");
    EXPECT_EQ(line.net, "ATH0\r+hello+");
    EXPECT_EQ(line.takeDte(), "");
    EXPECT_TRUE(line.takeRequests().empty());
    EXPECT_TRUE(online(line.m));
}

TEST(HayesOnline, EscapeNeedsSilenceBeforeAndAfter) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, std::string>> steps;  // wait, then type
        bool escaped;
    } cases[] = {
        {"guard, +++, guard", {{1100, "+++"}, {1100, ""}}, true},
        {"pluses one by one within the guard", {{1100, "+"}, {500, "+"}, {500, "+"}, {1100, ""}}, true},
        {"no silence before", {{500, "+++"}, {1100, ""}}, false},
        {"a byte right after", {{1100, "+++x"}, {1100, ""}}, false},
        {"a byte within the guard after", {{1100, "+++"}, {500, "x"}, {1100, ""}}, false},
        {"four pluses", {{1100, "++++"}, {1100, ""}}, false},
        {"too slow between pluses", {{1100, "+"}, {1100, "+"}, {1100, "+"}, {1100, ""}}, false},
        {"data before the pluses in the same write", {{1100, "a+++"}, {1100, ""}}, false},
    };
    for (const auto& c : cases) {
        Line line;
        line.connected();
        for (const auto& [ms, typed] : c.steps) line.wait(ms).type(typed);
        EXPECT_EQ(line.m.phase == phaseOnlineCommand, c.escaped) << c.name;
        EXPECT_EQ(line.takeDte(), c.escaped ? "\r\nOK\r\n" : "") << c.name;
        EXPECT_TRUE(carrierDetect(line.m)) << c.name << ": the call stays up";
    }
}

TEST(HayesOnline, EscapeCharacterAndGuardTimeAreRegisters) {
    Line line;
    line.type("ATS2=33S12=10\r");
    line.connected();
    line.wait(300).type("+++").wait(300);
    EXPECT_EQ(line.m.phase, phaseOnline) << "+ is no longer the escape";
    line.wait(300).type("!!!").wait(150);
    EXPECT_EQ(line.m.phase, phaseOnline) << "guard of 200 ms not yet over";
    line.wait(60);
    EXPECT_EQ(line.m.phase, phaseOnlineCommand);

    Line off;
    off.type("ATS2=200\r").connected();
    std::string high(3, static_cast<char>(200));
    off.wait(1100).type(high).wait(1100);
    EXPECT_EQ(off.m.phase, phaseOnline) << "an escape character above 127 turns the escape off";
}

TEST(HayesOnline, CommandModeDuringACallThenBackOrHangUp) {
    Line line;
    line.connected();
    line.wait(1100).type("+++").wait(1100).takeDte();
    line.type("ATS7?\r");
    EXPECT_EQ(line.takeDte(), "\r\n050\r\n\r\nOK\r\n");
    line.type("ATO\r");
    EXPECT_EQ(line.takeDte(), "\r\nCONNECT 9600\r\n");
    EXPECT_TRUE(online(line.m));
    line.wait(1100).type("+++").wait(1100).takeDte();
    line.type("ATDT elsewhere\r");
    EXPECT_EQ(line.takeDte(), "\r\nERROR\r\n") << "no second call over the first";
    line.type("ATH0\r");
    EXPECT_EQ(line.takeDte(), "\r\nOK\r\n");
    auto requests = line.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, requestHangUp);
    EXPECT_FALSE(carrierDetect(line.m));
}

TEST(HayesOnline, FarEndClosingDropsCarrier) {
    for (const char* c : {"&C1", "&C0"}) {
        Line line;
        line.type(std::string("AT") + c + "\r");
        line.connected();
        line.event([&](Output& o) { remoteClosed(line.m, line.now, o); });
        EXPECT_EQ(line.takeDte(), "\r\nNO CARRIER\r\n") << c;
        EXPECT_FALSE(hasCall(line.m)) << c;
        EXPECT_EQ(carrierDetect(line.m), std::string(c) == "&C0") << c << ": &C0 holds carrier detect on";
    }
}

TEST(HayesDtr, WhatDroppingDtrDoes) {
    const struct {
        const char* setting;
        bool callAfter;
        Phase phase;
        const char* shown;
        bool echoAfter;
    } cases[] = {
        {"&D0", true, phaseOnline, "", false},
        {"&D1", true, phaseOnlineCommand, "\r\nOK\r\n", false},
        {"&D2", false, phaseIdle, "\r\nNO CARRIER\r\n", false},
        {"&D3", false, phaseIdle, "\r\nNO CARRIER\r\n", true},  // also resets: echo is back
    };
    for (const auto& c : cases) {
        Line line;
        line.type(std::string("AT") + c.setting + "\r");
        line.connected();
        line.event([&](Output& o) { setDtr(line.m, false, line.now, o); });
        EXPECT_EQ(hasCall(line.m), c.callAfter) << c.setting;
        EXPECT_EQ(line.m.phase, c.phase) << c.setting;
        EXPECT_EQ(line.takeDte(), c.shown) << c.setting;
        EXPECT_EQ(!line.takeRequests().empty(), !c.callAfter) << c.setting << ": hang-up asked";
        EXPECT_EQ(line.m.active.echo, c.echoAfter) << c.setting;
        line.event([&](Output& o) { setDtr(line.m, true, line.now, o); });
        EXPECT_EQ(hasCall(line.m), c.callAfter) << c.setting << ": raising DTR changes nothing";
    }
}

TEST(HayesRing, RingsUntilAnsweredByHand) {
    Line line;
    line.type("ATE0\r").takeDte();
    bool taken = false;
    line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(line.takeDte(), "\r\nRING\r\n");
    EXPECT_TRUE(ringIndicator(line.m));
    line.wait(2100);
    EXPECT_FALSE(ringIndicator(line.m));
    line.wait(4000);
    EXPECT_TRUE(ringIndicator(line.m));
    EXPECT_EQ(line.takeDte(), "\r\nRING\r\n");
    line.type("ATS1?\r");
    EXPECT_EQ(line.takeDte(), "\r\n002\r\n\r\nOK\r\n");
    line.type("ATA\r");
    EXPECT_EQ(line.takeDte(), "\r\nCONNECT 9600\r\n");
    auto requests = line.takeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, requestAnswer);
    EXPECT_TRUE(online(line.m) && carrierDetect(line.m));
    EXPECT_FALSE(ringIndicator(line.m));
    // Busy now: a second caller is turned away.
    line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
    EXPECT_FALSE(taken);
    EXPECT_EQ(line.takeDte(), "");
}

TEST(HayesRing, AutoAnswerAtTheRingCountInS0) {
    Line line;
    line.type("ATE0S0=2\r").takeDte();
    line.event([&](Output& o) { incomingCall(line.m, line.now, o); });
    EXPECT_EQ(line.takeDte(), "\r\nRING\r\n");
    line.wait(6000);
    EXPECT_EQ(line.takeDte(), "\r\nRING\r\n\r\nCONNECT 9600\r\n");
    ASSERT_EQ(line.requests.size(), 1u);
    EXPECT_EQ(line.requests[0].kind, requestAnswer);
    EXPECT_TRUE(online(line.m));
}

TEST(HayesRing, CallerLeavingStopsTheRingAndAnswerWaitsForACaller) {
    Line line;
    line.type("ATE0\r").takeDte();
    line.event([&](Output& o) { incomingCall(line.m, line.now, o); }).takeDte();
    line.event([&](Output& o) { callerLeft(line.m, line.now, o); });
    line.wait(20000);
    EXPECT_EQ(line.takeDte(), "");
    EXPECT_FALSE(ringIndicator(line.m));
    EXPECT_EQ(msUntilDue(line.m, line.now), -1);

    line.type("ATA\r");
    EXPECT_EQ(line.takeDte(), "");
    line.wait(1000);
    line.event([&](Output& o) { incomingCall(line.m, line.now, o); });
    EXPECT_EQ(line.takeDte(), "\r\nCONNECT 9600\r\n") << "a caller during ATA is answered at once";

    Line nobody;
    nobody.type("ATE0S7=3\r").takeDte();
    nobody.type("ATA\r").wait(3000);
    EXPECT_EQ(nobody.takeDte(), "\r\nNO CARRIER\r\n");
}

// A caller left ringing never takes the line from the computer's own call: dialling
// turns it away, no ring reaches the call's data, and the call ends only with NO CARRIER.
TEST(HayesRing, DiallingOutTurnsAwayTheRingingCaller) {
    for (const char* setup : {"ATE0\r", "ATE0S0=2\r", "ATE0S0=1\r"}) {
        Line line;
        line.type(setup).takeDte();
        bool taken = false;
        if (std::string(setup) != "ATE0S0=1\r") {
            line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
            ASSERT_TRUE(taken) << setup;
            EXPECT_EQ(line.takeDte(), "\r\nRING\r\n") << setup;
        }
        line.takeRequests();
        line.type("ATDT5551234\r");
        auto requests = line.takeRequests();
        bool turnedAway = false, dialled = false;
        for (const Request& r : requests) {
            turnedAway |= r.kind == requestTurnAway;
            dialled |= r.kind == requestDial;
            EXPECT_NE(r.kind, requestAnswer) << setup;
        }
        EXPECT_TRUE(dialled) << setup;
        EXPECT_EQ(turnedAway, taken) << setup << ": a waiting caller is let go when the computer dials";
        EXPECT_FALSE(ringIndicator(line.m)) << setup;
        // A caller during the dial, and during the call online and in command mode, is busy.
        line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
        EXPECT_FALSE(taken) << setup << ": while dialling";
        line.event([&](Output& o) { dialEnded(line.m, dialConnected, line.now, o); });
        EXPECT_EQ(line.takeDte(), "\r\nCONNECT 9600\r\n") << setup;
        line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
        EXPECT_FALSE(taken) << setup << ": online";
        line.wait(30000);
        EXPECT_EQ(line.takeDte(), "") << setup << ": no ring in the online data";
        EXPECT_TRUE(online(line.m) && carrierDetect(line.m)) << setup << ": the call is still the computer's";
        for (const Request& r : line.takeRequests()) EXPECT_EQ(r.kind, requestTurnAway) << setup;
        line.wait(1100).type("+++").wait(1100);
        EXPECT_EQ(line.takeDte(), "\r\nOK\r\n") << setup;
        line.event([&](Output& o) { taken = incomingCall(line.m, line.now, o); });
        EXPECT_FALSE(taken) << setup << ": in command mode during the call";
        line.wait(30000);
        EXPECT_EQ(line.takeDte(), "") << setup;
        EXPECT_TRUE(hasCall(line.m)) << setup;
        line.event([&](Output& o) { remoteClosed(line.m, line.now, o); });
        EXPECT_EQ(line.takeDte(), "\r\nNO CARRIER\r\n") << setup;
    }
}

// Bytes in the same write as a dial command belong to what follows it: a key gives the
// dial up, and commands after that key run.
TEST(HayesDial, TheRestOfAWriteAfterTheDialIsNotLost) {
    const struct {
        const char* typed;
        const char* shown;
        size_t hangUps;
    } cases[] = {
        {"ATDT5551234\rx", "\r\nNO CARRIER\r\n", 1},
        {"ATDT5551234\r\n", "", 0},
        {"ATDT5551234\rxAT\r", "\r\nNO CARRIER\r\n\r\nOK\r\n", 1},
        {"ATDT1\rxATDT2\rxATDT3\rx", "\r\nNO CARRIER\r\n\r\nNO CARRIER\r\n\r\nNO CARRIER\r\n", 3},
    };
    for (const auto& c : cases) {
        Line line;
        line.type("ATE0\r").takeDte();
        line.type(c.typed);
        EXPECT_EQ(line.takeDte(), c.shown) << c.typed;
        size_t hangUps = 0;
        for (const Request& r : line.takeRequests()) hangUps += r.kind == requestHangUp;
        EXPECT_EQ(hangUps, c.hangUps) << c.typed;
    }
}

}  // namespace

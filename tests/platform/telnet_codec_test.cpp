// The telnet codec alone: what it takes, what it answers, what it refuses, and that
// a peer cannot make it loop, flood or swallow the stream.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "comm/virtual/telnet_codec.h"

namespace {

using namespace orv::telnet;
using Bytes = std::vector<uint8_t>;

Bytes bytes(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list) b.push_back(static_cast<uint8_t>(v));
    return b;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Decoded {
    Bytes data, reply;
};

Decoded decodeAll(Session& s, const Bytes& in) {
    Decoded d;
    d.data.resize(in.size());
    d.data.resize(decode(s, in.data(), in.size(), d.data.data(), d.reply));
    return d;
}

Session fresh(Role role = roleClient, const char* name = nullptr) {
    Session s;
    Bytes opening;
    startSession(s, role, name, opening);
    return s;
}

const Bytes kTtypeSend = bytes({IAC, SB, optTerminalType, ttypeSend, IAC, SE});

struct DecodeCase {
    const char* name;
    Role role;
    Bytes in;
    Bytes data;
    Bytes reply;
};

TEST(TelnetDecode, DataAndNegotiationFromAFreshSession) {
    const DecodeCase cases[] = {
        {"plain text", roleClient, text("login: "), text("login: "), {}},
        {"doubled IAC is one 0xFF", roleClient, bytes({'a', IAC, IAC, 'b'}), bytes({'a', 0xFF, 'b'}), {}},
        {"CR NUL is CR outside binary", roleClient, bytes({'a', '\r', 0, 'b'}), text("a\rb"), {}},
        {"CR LF stays", roleClient, text("a\r\nb"), text("a\r\nb"), {}},
        {"a NUL not after CR stays", roleClient, bytes({'a', 0, 'b'}), bytes({'a', 0, 'b'}), {}},
        {"CR NUL after binary is data", roleClient, bytes({IAC, WILL, optBinary, '\r', 0}), bytes({'\r', 0}), {}},
        {"the far end may echo", roleClient, bytes({IAC, WILL, optEcho}), {}, bytes({IAC, DO, optEcho})},
        {"an answering side does not let the caller echo",
         roleServer,
         bytes({IAC, WILL, optEcho}),
         {},
         bytes({IAC, DONT, optEcho})},
        {"our asked-for binary is acknowledged, not answered", roleClient, bytes({IAC, DO, optBinary}), {}, {}},
        {"terminal type offered",
         roleClient,
         bytes({IAC, DO, optTerminalType}),
         {},
         bytes({IAC, WILL, optTerminalType})},
        {"terminal type named",
         roleClient,
         join(bytes({IAC, DO, optTerminalType}), kTtypeSend),
         {},
         join(bytes({IAC, WILL, optTerminalType}),
              join(bytes({IAC, SB, optTerminalType, ttypeIs}), join(text("ANSI"), bytes({IAC, SE}))))},
        {"no name before the option is on", roleClient, kTtypeSend, {}, {}},
        {"window size 80 x 25",
         roleClient,
         bytes({IAC, DO, optWindowSize}),
         {},
         bytes({IAC, WILL, optWindowSize, IAC, SB, optWindowSize, 0, 80, 0, 25, IAC, SE})},
        {"unknown DO refused", roleClient, bytes({IAC, DO, 34}), {}, bytes({IAC, WONT, 34})},
        {"unknown WILL refused", roleClient, bytes({IAC, WILL, 99}), {}, bytes({IAC, DONT, 99})},
        {"DONT of an option that is off is ignored", roleClient, bytes({IAC, DONT, 99}), {}, {}},
        {"WONT of an option that is off is ignored", roleClient, bytes({IAC, WONT, optEcho}), {}, {}},
        {"NOP, GA and DM carry nothing", roleClient, bytes({'x', IAC, NOP, IAC, GA, IAC, DM, 'y'}), text("xy"), {}},
        {"IAC and a non-command are dropped", roleClient, bytes({'x', IAC, 'Q', 'y'}), text("xy"), {}},
        {"unknown subnegotiation is skipped",
         roleClient,
         bytes({'x', IAC, SB, 77, 1, 2, IAC, IAC, 3, IAC, SE, 'y'}),
         text("xy"),
         {}},
        {"a command inside a subnegotiation ends it", roleClient, bytes({IAC, SB, 77, 1, IAC, WILL, 99, 'z'}),
         text("z"), bytes({IAC, DONT, 99})},
    };
    for (const DecodeCase& c : cases) {
        Session s = fresh(c.role);
        Decoded d = decodeAll(s, c.in);
        EXPECT_EQ(d.data, c.data) << c.name;
        EXPECT_EQ(d.reply, c.reply) << c.name;
    }
}

TEST(TelnetDecode, SplitAnywhereGivesTheSameResult) {
    Bytes stream = join(text("ab\r"), bytes({0, IAC, IAC, IAC, DO, optWindowSize, 'c', IAC, SB, optTerminalType,
                                             ttypeSend, IAC, SE, IAC, DO, optTerminalType, 'd', '\r', '\n'}));
    stream = join(stream, join(kTtypeSend, text("e")));
    Session whole = fresh();
    Decoded expected = decodeAll(whole, stream);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        Session s = fresh();
        Decoded a = decodeAll(s, Bytes(stream.begin(), stream.begin() + static_cast<long>(cut)));
        Decoded b = decodeAll(s, Bytes(stream.begin() + static_cast<long>(cut), stream.end()));
        EXPECT_EQ(join(a.data, b.data), expected.data) << "cut at " << cut;
        EXPECT_EQ(join(a.reply, b.reply), expected.reply) << "cut at " << cut;
    }
    EXPECT_EQ(expected.data, join(text("ab\r"), bytes({0xFF, 'c', 'd', '\r', '\n', 'e'})));
}

// Binary data is decoded in blocks (64 bytes where the processor can): doubled IACs
// anywhere against a block's edges, runs of them, and commands among them come out as
// the byte-by-byte reading would, however the reads are cut.
TEST(TelnetDecode, BinaryFloodAgainstBlockEdgesAndCuts) {
    auto filler = [](size_t n) { return Bytes(n, 'x'); };
    auto random = [](size_t n, unsigned every, unsigned seed) {
        std::mt19937 rng(seed);
        Bytes b(n);
        for (uint8_t& v : b) v = rng() % every == 0 ? 0xFF : static_cast<uint8_t>(rng() % 255);
        return b;
    };
    constexpr size_t none = SIZE_MAX;
    const struct {
        const char* name;
        Bytes data;
        size_t commandAt;  // where IAC DO NAWS comes among the data, none: nowhere
    } cases[] = {
        {"a pair inside a block", join(filler(20), join(bytes({0xFF}), filler(100))), none},
        {"a pair across a block's end", join(filler(63), join(bytes({0xFF}), filler(100))), none},
        {"a pair at a block's start", join(filler(64), join(bytes({0xFF}), filler(100))), none},
        {"a pair at the end of the input", join(filler(127), bytes({0xFF})), none},
        {"0xFF 0xFF: four IACs", join(filler(30), join(bytes({0xFF, 0xFF}), filler(100))), none},
        {"0xFF 0xFF across a block's end", join(filler(62), join(bytes({0xFF, 0xFF}), filler(100))), none},
        {"nothing but 0xFF", Bytes(300, 0xFF), none},
        {"a command in a block", join(filler(30), filler(100)), 30},
        {"a command on a block's last byte", filler(200), 63},
        {"a command right after a pair", join(filler(40), join(bytes({0xFF}), filler(100))), 41},
        {"a command right before a pair", join(filler(40), join(bytes({0xFF}), filler(100))), 40},
        {"one 0xFF in sixteen", random(1000, 16, 1), 500},
        {"one 0xFF in two", random(1000, 2, 2), 333},
    };
    const Bytes command = bytes({IAC, DO, optWindowSize});
    const Bytes answer = bytes({IAC, WILL, optWindowSize, IAC, SB, optWindowSize, 0, 80, 0, 25, IAC, SE});
    struct WideAgain {
        ~WideAgain() { allowWideDecode(true); }
    } wideAgain;
    for (bool wide : {true, false}) {
        if (!allowWideDecode(wide)) continue;  // no such path on this processor
        SCOPED_TRACE(wide ? "64 bytes at a time" : "the portable path");
        for (const auto& c : cases) {
            Session sender = fresh(roleServer);
            sender.options[optBinary].us = true;
            Bytes wire;
            size_t at = std::min(c.commandAt, c.data.size());
            encode(sender, c.data.data(), at, wire);
            if (c.commandAt != none) wire = join(wire, command);
            encode(sender, c.data.data() + at, c.data.size() - at, wire);
            Bytes reply = c.commandAt != none ? answer : Bytes{};
            for (size_t cut = 0; cut <= wire.size(); ++cut) {
                Session s = fresh();
                decodeAll(s, bytes({IAC, WILL, optBinary}));
                Decoded a = decodeAll(s, Bytes(wire.begin(), wire.begin() + static_cast<long>(cut)));
                Decoded b = decodeAll(s, Bytes(wire.begin() + static_cast<long>(cut), wire.end()));
                ASSERT_EQ(join(a.data, b.data), c.data) << c.name << ", cut at " << cut;
                ASSERT_EQ(join(a.reply, b.reply), reply) << c.name << ", cut at " << cut;
            }
        }
    }
}

TEST(TelnetDecode, TerminalTypeIsConfigurableAndCutToFit) {
    Session s = fresh(roleClient, "VT100");
    Decoded d = decodeAll(s, join(bytes({IAC, DO, optTerminalType}), kTtypeSend));
    EXPECT_EQ(d.reply, join(bytes({IAC, WILL, optTerminalType, IAC, SB, optTerminalType, ttypeIs}),
                            join(text("VT100"), bytes({IAC, SE}))));
    Session longName = fresh(roleClient, std::string(200, 'X').c_str());
    EXPECT_EQ(std::string(longName.terminalType), std::string(kTerminalTypeSize - 1, 'X'));
}

// A peer that repeats or flips options forever gets a bounded number of answers.
TEST(TelnetDecode, EndlessNegotiationIsBounded) {
    struct {
        const char* name;
        Bytes round;
    } cases[] = {
        {"the same refused offer", bytes({IAC, WILL, 99})},
        {"the same refused request", bytes({IAC, DO, 34})},
        {"echo on and off", bytes({IAC, WILL, optEcho, IAC, WONT, optEcho})},
        {"window size on and off", bytes({IAC, DO, optWindowSize, IAC, DONT, optWindowSize})},
        {"terminal type asked again and again", kTtypeSend},
    };
    for (const auto& c : cases) {
        Session s = fresh();
        decodeAll(s, bytes({IAC, DO, optTerminalType}));
        size_t replied = 0;
        for (int i = 0; i < 10000; ++i) replied += decodeAll(s, c.round).reply.size();
        EXPECT_LE(replied, kMaxAnswersPerOption * 12u) << c.name;
        EXPECT_GT(replied, 0u) << c.name;
        EXPECT_EQ(decodeAll(s, text("ok")).data, text("ok")) << c.name;
    }
}

TEST(TelnetDecode, OverlongAndEndlessSubnegotiationsAreDropped) {
    Session s = fresh();
    decodeAll(s, bytes({IAC, DO, optTerminalType}));
    // A TERMINAL-TYPE SEND padded beyond what we keep is not answered.
    Bytes padded = bytes({IAC, SB, optTerminalType, ttypeSend});
    padded.insert(padded.end(), kMaxSubnegotiation * 2, 1);
    padded = join(padded, bytes({IAC, SE, 'k'}));
    Decoded d = decodeAll(s, padded);
    EXPECT_TRUE(d.reply.empty());
    EXPECT_EQ(d.data, text("k"));
    // One that never ends stops swallowing the stream after a bounded run.
    Bytes endless = bytes({IAC, SB, 77});
    endless.insert(endless.end(), kMaxSubnegotiationRun + 10, 'x');
    d = decodeAll(s, endless);
    EXPECT_GT(d.data.size(), 0u);
    EXPECT_LE(d.data.size(), 10u);
    EXPECT_GT(s.refused, 0u);
}

struct EncodeCase {
    const char* name;
    bool binary;
    Bytes in, wire;
};

TEST(TelnetEncode, IacDoubledAlwaysCrPaddedOutsideBinary) {
    const EncodeCase cases[] = {
        {"binary: IAC doubled", true, bytes({'a', 0xFF, 'b', 0xFF}), bytes({'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF})},
        {"binary: CR as it is", true, bytes({'\r', 'x', '\r'}), bytes({'\r', 'x', '\r'})},
        {"text: bare CR is CR NUL", false, bytes({'a', '\r', 'b'}), bytes({'a', '\r', 0, 'b'})},
        {"text: CR at the end is CR NUL", false, bytes({'\r'}), bytes({'\r', 0})},
        {"text: CR LF stays", false, text("a\r\n"), text("a\r\n")},
        {"text: IAC doubled", false, bytes({0xFF}), bytes({0xFF, 0xFF})},
    };
    for (const EncodeCase& c : cases) {
        Session s = fresh();
        if (c.binary) decodeAll(s, bytes({IAC, DO, optBinary}));
        ASSERT_EQ(binaryOut(s), c.binary) << c.name;
        Bytes wire;
        encode(s, c.in.data(), c.in.size(), wire);
        EXPECT_EQ(wire, c.wire) << c.name;
    }
}

// Our client and our answering side settle on binary both ways, and then any bytes
// cross unchanged.
TEST(TelnetSessions, ClientAndServerAgreeAndCarryEveryByte) {
    Session client, server;
    Bytes toServer, toClient;
    startSession(client, roleClient, nullptr, toServer);
    startSession(server, roleServer, nullptr, toClient);
    for (int round = 0; round < 10 && (!toServer.empty() || !toClient.empty()); ++round) {
        Bytes a, b;
        decodeAll(server, toServer).reply.swap(a);
        decodeAll(client, toClient).reply.swap(b);
        toClient = a;
        toServer = b;
    }
    EXPECT_TRUE(toServer.empty() && toClient.empty()) << "negotiation did not settle";
    EXPECT_TRUE(binaryIn(client) && binaryOut(client) && binaryIn(server) && binaryOut(server));
    EXPECT_TRUE(remoteEchoes(client));
    EXPECT_TRUE(client.options[optSuppressGoAhead].him && server.options[optSuppressGoAhead].him);

    std::mt19937 rng(7);
    Bytes payload(100000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = i % 16 == 15 ? 0xFF : static_cast<uint8_t>(rng());
    Bytes wire;
    encode(client, payload.data(), payload.size(), wire);
    EXPECT_EQ(wire.size(), payload.size() + static_cast<size_t>(std::count(payload.begin(), payload.end(), 0xFF)));
    Decoded d = decodeAll(server, wire);
    EXPECT_EQ(d.data, payload);
    EXPECT_TRUE(d.reply.empty());
}

}  // namespace

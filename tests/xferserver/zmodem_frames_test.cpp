// ZMODEM below the engines: headers of the three kinds, the ZDLE escapes, subpackets with
// their four ends, the header search with its garbage limit and CAN counting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "protocols/zmodem_link.h"
#include "support/memory_line.h"

using namespace orv::xfer::zmodem;
using orvtest::MemoryLine;

namespace {

struct LinkOnLine {
    MemoryLine line;
    orv::xfer::XferServices services;
    std::unique_ptr<Link> link = std::make_unique<Link>();
    LinkOnLine() {
        services = line.services();
        link->services = &services;
    }
    std::string sent() {
        flushOut(*link);
        return line.output;
    }
    void feed(const std::string& bytes) { line.input += bytes; }
};

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

const uint8_t kZero[4] = {0, 0, 0, 0};

TEST(ZmodemHeaders, HexHeadersAreTheBytesRealPeersSend) {
    // Taken from the lrzsz programs: rz's first ZRINIT (flags 0x23) and sz's ZRQINIT.
    struct Case {
        const char* name;
        int type;
        uint8_t bytes[4];
        std::string wire;
    } cases[] = {
        {"ZRINIT 23",
         ZRINIT,
         {0, 0, 0, 0x23},
         "**\x18"
         "B0100000023be50\r\x8a\x11"},
        {"ZRQINIT",
         ZRQINIT,
         {0, 0, 0, 0},
         "**\x18"
         "B00000000000000\r\x8a\x11"},
    };
    for (const Case& c : cases) {
        LinkOnLine t;
        sendHexHeader(*t.link, c.type, c.bytes);
        EXPECT_EQ(t.sent(), c.wire) << c.name;
    }
}

TEST(ZmodemHeaders, OurZrinitCarries00000027AndNoXonFollowsZfinOrZack) {
    LinkOnLine t;
    const uint8_t caps[4] = {0, 0, 0, 0x27};
    sendHexHeader(*t.link, ZRINIT, caps);
    std::string wire = t.sent();
    EXPECT_EQ(wire.substr(0, 14),
              "**\x18"
              "B0100000027");
    EXPECT_EQ(wire.back(), '\x11');
    for (int type : {ZFIN, ZACK}) {
        LinkOnLine u;
        sendHexHeader(*u.link, type, kZero);
        EXPECT_EQ(u.sent().substr(18), "\r\x8a") << type;
    }
}

TEST(ZmodemHeaders, EveryKindReadsBackWhatWasWritten) {
    struct Case {
        const char* name;
        int kind;  // 0 hex, 16 binary CRC-16, 32 binary CRC-32
        int type;
        uint32_t position;
    } cases[] = {
        {"hex ZRPOS", 0, ZRPOS, 0x12345678},    {"hex ZACK 0", 0, ZACK, 0},
        {"bin16 ZDATA", 16, ZDATA, 0x18111310}, {"bin16 ZFILE", 16, ZFILE, 0},
        {"bin32 ZDATA", 32, ZDATA, 0x8D0D4011}, {"bin32 ZEOF", 32, ZEOF, 0xFFFFFFFF},
        {"bin32 type 255", 32, 255, 7},
    };
    for (const Case& c : cases) {
        LinkOnLine w;
        uint8_t b[4];
        positionBytes(c.position, b);
        if (c.kind == 0) {
            sendHexHeader(*w.link, c.type, b);
        } else {
            w.link->sendCrc32 = c.kind == 32;
            sendBinaryHeader(*w.link, c.type, b);
        }
        std::string wire = w.sent();
        if (c.kind) {
            EXPECT_EQ(wire[c.type == ZDATA ? 22 : 2], c.kind == 32 ? 'C' : 'A') << c.name;
        }
        LinkOnLine r;
        r.feed("garbage\r\n" + wire);
        EXPECT_EQ(readHeader(*r.link), c.type) << c.name;
        EXPECT_EQ(rxPosition(*r.link), c.position) << c.name;
        EXPECT_EQ(r.link->receiveCrc32, c.kind == 32) << c.name;
        EXPECT_TRUE(r.line.messages.empty()) << c.name;
    }
}

TEST(ZmodemHeaders, ADamagedHeaderIsAnErrorWithItsMessage) {
    struct Case {
        const char* name;
        int kind;
        size_t flip;  // index of the byte to change
        const char* message;
    } cases[] = {
        {"hex crc", 0, 16, "Bad Hex Header"},
        {"hex digit", 0, 6, "Bad Hex Header"},
        {"bin16", 16, 5, "Bad CRC16 Header"},
        {"bin32", 32, 5, "Bad CRC32 Header"},
    };
    for (const Case& c : cases) {
        LinkOnLine w;
        const uint8_t b[4] = {1, 2, 3, 4};
        if (c.kind == 0) {
            sendHexHeader(*w.link, ZRPOS, b);
        } else {
            w.link->sendCrc32 = c.kind == 32;
            sendBinaryHeader(*w.link, ZRPOS, b);
        }
        std::string wire = w.sent();
        wire[c.flip] = c.kind == 0 && c.flip == 6 ? 'G' : static_cast<char>(wire[c.flip] ^ 0x01);
        LinkOnLine r;
        r.feed(wire);
        EXPECT_EQ(readHeader(*r.link), kError) << c.name;
        ASSERT_EQ(r.line.messages.size(), 1u) << c.name;
        EXPECT_EQ(r.line.messages[0], c.message) << c.name;
    }
}

TEST(ZmodemHeaders, SearchGivesUpAfterTheGarbageLimitAndTimesOutOnSilence) {
    LinkOnLine t;
    t.services.line.portSpeed = 2400;
    LinkOnLine u;
    u.services.line.portSpeed = 2400;
    u.feed(std::string(3799, 'x') +
           "**\x18"
           "B00000000000000\r\n");
    EXPECT_EQ(readHeader(*u.link), ZRQINIT) << "3799 garbage bytes are allowed at 2400 bps";
    t.feed(std::string(3800, 'x') +
           "**\x18"
           "B00000000000000\r\n");
    EXPECT_EQ(readHeader(*t.link), kError) << "the 3800th is too many";
    LinkOnLine s;
    s.link->timeoutSeconds = 25;
    EXPECT_EQ(readHeader(*s.link), kTimeout);
    EXPECT_EQ(s.line.now, 25000u);
    EXPECT_EQ(garbageLimit(38400), 19200 + 1400);
}

TEST(ZmodemHeaders, CanRuns) {
    const std::string zrpos =
        "**\x18"
        "B0900000000a87c\r\n";
    struct Case {
        const char* name;
        std::string input;
        int expect;
    } cases[] = {
        {"six CAN", std::string(6, '\x18'), ZCAN},
        {"five CAN then a header", std::string(5, '\x18') + zrpos, ZRPOS},
        {"three, garbage, three", "\x18\x18\x18x\x18\x18\x18" + zrpos, ZRPOS},
        {"CAN k and silence", "\x18k", kError},
        {"CAN k and more", "\x18kx" + zrpos, ZRPOS},
        {"pad, ZDLE, then six CAN", "*" + std::string(7, '\x18'), ZCAN},
        {"pads with parity",
         "\xaa\xaa\x18"
         "B0900000000a87c\r\n",
         ZRPOS},
    };
    for (const Case& c : cases) {
        LinkOnLine t;
        t.feed(c.input);
        EXPECT_EQ(readHeader(*t.link), c.expect) << c.name;
    }
}

TEST(ZmodemEscapes, WhichBytesAreEscaped) {
    for (int b = 0; b < 256; ++b) {
        LinkOnLine t;
        const uint8_t byte = static_cast<uint8_t>(b);
        sendEscaped(*t.link, &byte, 1);
        bool escaped = b == 0x10 || b == 0x11 || b == 0x13 || b == 0x18 || b == 0x90 || b == 0x91 || b == 0x93;
        std::string expect = escaped ? bytes({0x18, b ^ 0x40}) : bytes({b});
        EXPECT_EQ(t.sent(), expect) << "byte " << b;
    }
}

TEST(ZmodemEscapes, CrIsEscapedOnlyAfterAnAtSign) {
    struct Case {
        const char* name;
        std::string data;
        std::string wire;
    } cases[] = {
        {"@ CR", "@\r", "@\x18M"},
        {"@ 8D", "@\x8d", bytes({'@', 0x18, 0xCD})},
        {"high @ CR", "\xc0\r", "\xc0\x18M"},
        {"A CR", "A\r", "A\r"},
        {"A 8D", "A\x8d", "A\x8d"},
    };
    for (const Case& c : cases) {
        LinkOnLine t;
        sendEscaped(*t.link, reinterpret_cast<const uint8_t*>(c.data.data()), static_cast<int>(c.data.size()));
        EXPECT_EQ(t.sent(), c.wire) << c.name;
    }
    LinkOnLine split;  // the at sign went out with an earlier call
    sendRaw(*split.link, '@');
    const uint8_t cr = '\r';
    sendEscaped(*split.link, &cr, 1);
    EXPECT_EQ(split.sent(), "@\x18M");
}

TEST(ZmodemEscapes, ReadingEscapes) {
    struct Case {
        const char* name;
        std::string input;
        int expect;
    } cases[] = {
        {"ZRUB0", "\x18l", 0x7F},
        {"ZRUB1", "\x18m", 0xFF},
        {"escaped DLE", "\x18P", 0x10},
        {"escaped 0x91", "\x18\xd1", 0x91},
        {"XON skipped",
         "\x11\x91\x13\x93"
         "A",
         'A'},
        {"end ZCRCE", "\x18h", kEndMark | 'h'},
        {"end ZCRCW", "\x18k", kEndMark | 'k'},
        {"three CAN skipped",
         "\x18\x18\x18\x18"
         "A",
         'A' ^ 0x40},
        {"four CAN", "\x18\x18\x18\x18\x18", kGotCan},
        {"bad escape",
         "\x18"
         "a",
         kError},
        {"silence", "\x18", kTimeout},
    };
    for (const Case& c : cases) {
        LinkOnLine t;
        t.feed(c.input);
        EXPECT_EQ(readEscaped(*t.link), c.expect) << c.name;
    }
}

std::string allBytes() {
    std::string s;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    s += "@\r@\x8d";
    return s;
}

TEST(ZmodemSubpackets, EveryEndAndBothChecksRoundTrip) {
    const std::string data = allBytes();
    for (bool crc32 : {false, true}) {
        for (uint8_t end : {kZcrce, kZcrcg, kZcrcq, kZcrcw}) {
            LinkOnLine w;
            w.link->sendCrc32 = crc32;
            sendSubpacket(*w.link, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), end);
            std::string wire = w.sent();
            EXPECT_EQ(wire.back() == '\x11', end == kZcrcw) << "XON after ZCRCW only, end " << end;
            LinkOnLine r;
            r.link->receiveCrc32 = crc32;
            r.feed(wire);
            uint8_t buffer[1024];
            EXPECT_EQ(readSubpacket(*r.link, buffer, sizeof buffer), end) << "crc32 " << crc32 << " end " << end;
            ASSERT_EQ(r.link->rxLength, static_cast<int>(data.size()));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), data.size()), data);
        }
    }
}

TEST(ZmodemSubpackets, FaultsEndTheSubpacketWithTheirMessage) {
    const std::string data(100, 'x');
    auto wireOf = [&](bool crc32, int count) {
        LinkOnLine w;
        w.link->sendCrc32 = crc32;
        std::string d(count, 'x');
        sendSubpacket(*w.link, reinterpret_cast<const uint8_t*>(d.data()), count, kZcrcg);
        return w.sent();
    };
    std::string damaged16 = wireOf(false, 100);
    damaged16[50] = 'y';
    std::string damaged32 = wireOf(true, 100);
    damaged32[50] = 'y';
    struct Case {
        const char* name;
        bool crc32;
        std::string input;
        int capacity;
        int expect;
        const char* message;
    } cases[] = {
        {"bad CRC16", false, damaged16, 1024, kError, "Bad CRC16"},
        {"bad CRC32", true, damaged32, 1024, kError, "Bad CRC32"},
        {"too long", false, wireOf(false, 101), 100, kError, "Data subpacket too long"},
        {"exactly full", false, wireOf(false, 100), 100, kZcrcg, nullptr},
        {"cancelled", false, "abc\x18\x18\x18\x18\x18", 1024, ZCAN, "Sender Canceled"},
        {"silence", false, "abc", 1024, kTimeout, "TIMEOUT"},
        {"bad escape", false,
         "abc\x18"
         "a",
         1024, kError, "Bad data subpacket"},
        {"silence in the check", true, wireOf(true, 10).substr(0, 14), 1024, kTimeout, "TIMEOUT"},
    };
    for (const Case& c : cases) {
        LinkOnLine r;
        r.link->receiveCrc32 = c.crc32;
        r.feed(c.input);
        uint8_t buffer[1024];
        EXPECT_EQ(readSubpacket(*r.link, buffer, c.capacity), c.expect) << c.name;
        if (c.message) {
            ASSERT_EQ(r.line.messages.size(), 1u) << c.name;
            EXPECT_EQ(r.line.messages[0], c.message) << c.name;
        } else {
            EXPECT_TRUE(r.line.messages.empty()) << c.name;
        }
    }
}

TEST(ZmodemTimeouts, TheSendersTimeoutFollowsThePortSpeed) {
    struct Case {
        uint16_t speed;
        int seconds;
    } cases[] = {{0, 10}, {300, 58}, {1200, 51}, {2400, 25}, {4800, 12}, {9600, 10}, {57600, 10}};
    for (const Case& c : cases) EXPECT_EQ(senderTimeoutSeconds(c.speed), c.seconds) << c.speed;
}

}  // namespace

// Kermit packets byte for byte: the send-init packet, control prefixing of all eight
// bits, and packets read back through the service table.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "protocols/kermit_packet.h"

using namespace orv::xfer;
using namespace orv::xfer::kermit;

namespace {

// A line that hands out a fixed text and then times out.
struct ScriptedInput {
    std::deque<int> bytes;
    uint32_t now = 0;
    XferServices services() {
        XferServices s;
        s.line.context = this;
        s.reports.context = this;
        s.line.readByte = [](void* c, uint16_t timeout) {
            auto* in = static_cast<ScriptedInput*>(c);
            if (in->bytes.empty()) {
                in->now += timeout;
                return -1;
            }
            int b = in->bytes.front();
            in->bytes.pop_front();
            return b;
        };
        s.line.ticks = [](void* c) { return static_cast<ScriptedInput*>(c)->now; };
        return s;
    }
    void push(const std::string& text) {
        for (unsigned char c : text) bytes.push_back(c);
    }
};

std::string encoded(uint8_t byte) {
    std::string out;
    encodeByte(byte, '#', out);
    return out;
}

}  // namespace

TEST(KermitPacket, SendInitPacketOfPacketZero) {
    std::string p = buildPacket(Params{}, 0, 'S', ownSendInit());
    // SOH, LEN 43 (eight data characters), SEQ 32, "S", MAXL 94, TIME 10, NPAD 0, PADC
    // ctl(NUL), EOL CR, QCTL "#", no eighth-bit prefix, check type 3; the type 1 check
    // of the send-init itself, then the end of line.
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ(p.substr(0, 12), std::string("\x01"
                                           "+"
                                           " "
                                           "S"
                                           "~"
                                           "*"
                                           " "
                                           "@"
                                           "-"
                                           "#"
                                           "N"
                                           "3",
                                           12));
    uint8_t check = blockCheck(reinterpret_cast<const uint8_t*>(p.data() + 1), 11);
    EXPECT_EQ(static_cast<uint8_t>(p[12]), check);
    EXPECT_EQ(p[13], '\r');
}

TEST(KermitPacket, TheCrcCheckTakesThreeCharacters) {
    // The 16-bit CRC of "123456789" in Kermit's form is 0x2189.
    const std::string digits = "123456789";
    EXPECT_EQ(crcCheck(reinterpret_cast<const uint8_t*>(digits.data()), 9), 0x2189);
    std::string p = buildPacket(Params{}, 3, 'D', "hello", 3);
    EXPECT_EQ(p[1], static_cast<char>(tochar(5 + 2 + 3)));
    ScriptedInput in;
    in.push(p);
    XferServices s = in.services();
    LineInput input(s);
    Packet got = readPacket(input, 1000, 3);
    EXPECT_EQ(got.type, 'D');
    EXPECT_EQ(got.data, "hello");
    // A send-init sent again with the type 1 check is still read once the CRC is agreed.
    ScriptedInput again;
    again.push(buildPacket(Params{}, 0, 'S', ownSendInit(), 1));
    XferServices s2 = again.services();
    LineInput input2(s2);
    EXPECT_EQ(readPacket(input2, 1000, 3).type, 'S');
}

TEST(KermitPacket, BlockCheckFoldsTheTopBits) {
    // s = 0xFF: (0xFF + 3) & 0x3F = 2 -> tochar(2) = '"'.
    uint8_t chars[] = {0xFF};
    EXPECT_EQ(blockCheck(chars, 1), '"');
    uint8_t none[] = {0};
    EXPECT_EQ(blockCheck(none, 0), ' ');
}

TEST(KermitPacket, EncodingOfEveryKindOfByte) {
    struct Case {
        uint8_t byte;
        std::string out;
    } cases[] = {
        {0x0D, "#M"},                      // a control character behind the prefix, flipped
        {0x00, "#@"},    {0x7F, "#?"},     // DEL
        {'#', "##"},                       // the prefix twice
        {0x8D, "#\xCD"},                   // eight-bit control: all eight bits go out
        {0xFF, "#\xBF"}, {0xA3, "#\xA3"},  // the prefix with its top bit set stays itself
        {'A', "A"},      {0xC1, "\xC1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encoded(c.byte), c.out) << "byte " << int(c.byte);
        EXPECT_EQ(decodeData(c.out), std::string(1, static_cast<char>(c.byte))) << "byte " << int(c.byte);
    }
}

TEST(KermitPacket, EveryByteSurvivesEncodingAndDecoding) {
    std::string all, wire;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        encodeByte(static_cast<uint8_t>(b), '#', wire);
    }
    EXPECT_EQ(decodeData(wire), all);
}

TEST(KermitPacket, SenderDefaultsForEolAndPrefix) {
    // A receiver announcing EOL 0 and no prefix: the sender ends with LF and uses "#".
    std::string init{'~', '*', ' ', '@', ' ', '\0'};
    Params p = parseSendInit(init, true);
    EXPECT_EQ(p.eol, '\n');
    EXPECT_EQ(p.qctl, '#');
    EXPECT_EQ(p.maxl, 94);
    EXPECT_EQ(buildPacket(p, 1, 'Y', "").back(), '\n');
    Params asReceiver = parseSendInit(init, false);
    EXPECT_EQ(asReceiver.eol, 0);
}

TEST(KermitPacket, ReadsBackWhatWasBuilt) {
    ScriptedInput in;
    std::string data;
    for (uint8_t b : {0x01, 0x0D, 0x23, 0x8D, 0x41}) encodeByte(b, '#', data);
    in.push("garbage" + buildPacket(Params{}, 5, 'D', data));
    XferServices s = in.services();
    LineInput input(s);
    Packet p = readPacket(input, 5000);
    EXPECT_EQ(p.type, 'D');
    EXPECT_EQ(p.seq, 5);
    EXPECT_EQ(decodeData(p.data), std::string("\x01\x0D\x23\x8D\x41", 5));
}

TEST(KermitPacket, BadAndRestartedPackets) {
    std::string good = buildPacket(Params{}, 2, 'Y', "");
    std::string badCheck = good;
    badCheck[4] ^= 1;
    struct Case {
        const char* name;
        std::string wire;
        char type;
    } cases[] = {
        {"a damaged check is none", badCheck, 0},
        {"an SOH in the header starts again", std::string("\x01#") + good, 'Y'},
        {"an SOH as end of line starts again", good.substr(0, good.size() - 1) + good, 'Y'},
        {"a packet cut short times out as none", good.substr(0, 3), 0},
        {"silence is none", "", 0},
    };
    for (const Case& c : cases) {
        ScriptedInput in;
        in.push(c.wire);
        XferServices s = in.services();
        LineInput input(s);
        EXPECT_EQ(readPacket(input, 3000).type, c.type) << c.name;
    }
}

// The XMODEM family against itself on the in-process line: every pair of routines over
// the sizes that sit at block boundaries, the exchanges the protocol settles, cancel,
// and a noisy line.
#include "protocols/xymodem.h"
#include "protocols/xymodem_state.h"
#include "support/read_file.h"
#include "support/xfer_line.h"
#include "xferserver/xfer_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace orv::xfer {
namespace {

using orvtest::LineOptions;
using orvtest::XferLine;
using Routine = int (*)(const XferServices&);

struct Protocol {
    const char* name;
    Routine send, receive;
    bool batch;
};
const Protocol kXmodem{"XModem", xmodemSend, xmodemReceive, false};
const Protocol kXmodemCrc{"XModem CRC", xmodemCrcSend, xmodemCrcReceive, false};
const Protocol kXmodem1k{"XModem 1K", xmodem1kSend, xmodem1kReceive, false};
const Protocol kYmodem{"YModem", ymodemSend, ymodemReceive, true};
const Protocol kYmodemG{"YModem-G", ymodemGSend, ymodemGReceive, true};
const Protocol kAll[] = {kXmodem, kXmodemCrc, kXmodem1k, kYmodem, kYmodemG};

const size_t kSizes[] = {0, 1, 127, 128, 129, 1023, 1024, 1025, 1900, 2000, 70000};

struct Outcome {
    int sent = -1, received = -1;
    std::string data;  // what arrived
    std::vector<std::string> senderMessages, receiverMessages;
};

// One file from end 0 to end 1.
Outcome transfer(const Protocol& p, const std::string& original, const LineOptions& options = {},
                 XferLine* useLine = nullptr) {
    orvtest::ScratchDir dir;
    std::string source = dir / "SOURCE.BIN";
    orvtest::writeBytes(source, original);
    XferLine own(options);
    XferLine& line = useLine ? *useLine : own;
    line.end(0).queueSend(source, "REMOTE.BIN");
    line.end(1).receiveDir = dir.path();
    if (!p.batch)
        line.end(1).onFileStartsReceive = [&](char*, char* dest) {
            std::snprintf(dest, kNameBufferSize, "%s", (dir / "RECEIVED.BIN").c_str());
        };
    Outcome o;
    std::tie(o.sent, o.received) = line.run(p.send, p.receive);
    o.data = orvtest::readFile(dir / (p.batch ? "REMOTE.BIN" : "RECEIVED.BIN"));
    o.senderMessages = line.end(0).reports.messages;
    o.receiverMessages = line.end(1).reports.messages;
    return o;
}

// Both lines: on the instantaneous one the answer to a block may be back before the
// sender has looked again; on the paced one every answer comes a byte time after what
// it answers, as on a real line, and what each flush finds is the same in every run.
// Paced, every byte costs both threads a wake-up: the long file goes on the
// instantaneous line only.
struct Line {
    const char* name;
    LineOptions options;
    size_t largest;
};
const Line kLines[] = {{"instantaneous", {}, SIZE_MAX}, {"115200 bps", {.bitsPerSecond = 115200}, 2000}};

TEST(XymodemPairs, EverySizeArrivesWhole) {
    for (const Line& l : kLines)
        for (const Protocol& p : kAll) {
            for (size_t size : kSizes) {
                if (size > l.largest) continue;
                std::string original = orvtest::randomBytes(size, size + 11);
                Outcome o = transfer(p, original, l.options);
                std::string label = std::string(p.name) + " size " + std::to_string(size) + " " + l.name;
                EXPECT_EQ(o.sent, 0) << label;
                EXPECT_EQ(o.received, 0) << label << ::testing::PrintToString(o.senderMessages)
                                         << ::testing::PrintToString(o.receiverMessages);
                if (p.batch) EXPECT_TRUE(o.data == original) << label << ": got " << o.data.size() << " bytes";
                else EXPECT_TRUE(orvtest::equalUpToPadding(original, o.data)) << label << ": got " << o.data.size();
            }
        }
}

// The block sizes a 1K sender uses, from its progress reports.
std::vector<int> blockSizesSent(const Protocol& p, size_t size) {
    orvtest::ScratchDir dir;
    orvtest::writeBytes(dir / "F", orvtest::randomBytes(size, 5));
    XferLine line;
    line.end(0).queueSend(dir / "F");
    line.end(1).receiveDir = dir.path();
    line.end(1).onFileStartsReceive = [&](char*, char* dest) {
        std::snprintf(dest, kNameBufferSize, "%s", (dir / "R").c_str());
    };
    std::vector<int> sizes;
    line.end(0).onProgress = [&](uint32_t) { sizes.push_back(line.end(0).reports.lastBlockSize); };
    line.run(p.send, p.receive);
    return sizes;
}

TEST(XymodemBlocks, SmallBlocksOnceLittleRemains) {
    struct Case {
        size_t size;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {1900, {1024, 128, 128, 128, 128, 128, 128, 128}},  // 876 left after the first block
        {2000, {1024, 1024}},                               // 976 left
        {896, {128, 128, 128, 128, 128, 128, 128}},
        {897, {1024}},
        {1025, {1024, 128}},
    };
    for (const Case& c : cases) EXPECT_EQ(blockSizesSent(kXmodem1k, c.size), c.blocks) << "size " << c.size;
    EXPECT_EQ(blockSizesSent(kXmodemCrc, 300), (std::vector<int>{128, 128, 128}));
}

TEST(XymodemHeader, NameSizeOctalTimeAndMode) {
    orvtest::ScratchDir dir;
    std::string path = dir / "REPORT.TXT";
    orvtest::writeBytes(path, std::string(1234, 'x'));
    uint8_t block[128];
    ASSERT_TRUE(xy::buildHeader(path.c_str(), "C:\\DATA\\REPORT.TXT", block));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "REPORT.TXT");
    std::string attributes(reinterpret_cast<char*>(block) + 11);
    long size = 0;
    unsigned long mtime = 0;
    unsigned mode = 0;
    int tail = 0;
    ASSERT_EQ(std::sscanf(attributes.c_str(), "%ld %lo %o %n", &size, &mtime, &mode, &tail), 3) << attributes;
    EXPECT_EQ(size, 1234);
    EXPECT_GT(mtime, 1000000000ul);
    EXPECT_EQ(mode & 0170000u, 0100000u);  // a regular file
    EXPECT_EQ(attributes.substr(static_cast<size_t>(tail)), "0 0 0");
    for (size_t i = 11 + attributes.size(); i < 128; ++i) EXPECT_EQ(block[i], 0) << i;

    char name[kNameBufferSize];
    EXPECT_EQ(xy::parseHeader(block, 128, name, sizeof name), 1234);
    EXPECT_STREQ(name, "REPORT.TXT");
    EXPECT_TRUE(xy::buildHeader(path.c_str(), "A:NAME.EXT", block));
    EXPECT_STREQ(reinterpret_cast<char*>(block), "NAME.EXT");
    EXPECT_FALSE(xy::buildHeader((dir / "missing").c_str(), "missing", block));
}

TEST(XymodemHeader, HostileHeadersStayBounded) {
    struct Case {
        const char* what;
        std::string block;
        const char* name;
        long size;
    };
    const Case cases[] = {
        {"no NUL at all", std::string(128, 'A'), nullptr, -1},
        {"name only", std::string("F\0", 2) + std::string(126, '\0'), "F", -1},
        {"negative size", std::string("F\0-5 0 0", 8) + std::string(120, '\0'), "F", -1},
        {"junk size", std::string("F\0zz", 4) + std::string(124, '\0'), "F", -1},
        {"size only",
         std::string("F\0"
                     "77",
                     4) +
             std::string(124, '\0'),
         "F", 77},
    };
    for (const Case& c : cases) {
        char name[kNameBufferSize];
        long size = xy::parseHeader(reinterpret_cast<const uint8_t*>(c.block.data()), 128, name, sizeof name);
        EXPECT_EQ(size, c.size) << c.what;
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.what;
        }
        EXPECT_LT(std::strlen(name), sizeof name) << c.what;
    }
}

TEST(XymodemBatch, SeveralFilesKeepTheirNamesAndExactSizes) {
    for (const Line& l : kLines)
        for (const Protocol& p : {kYmodem, kYmodemG}) {
            SCOPED_TRACE(l.name);
            orvtest::ScratchDir from, to;
            XferLine line(l.options);
            std::vector<std::string> originals;
            for (size_t size : {300, 0, 1025, 5000}) {
                std::string name = "F" + std::to_string(size) + ".DAT";
                originals.push_back(orvtest::randomBytes(size, size));
                orvtest::writeBytes(from / name, originals.back());
                line.end(0).queueSend(from / name);
            }
            line.end(1).receiveDir = to.path();
            auto [sent, received] = line.run(p.send, p.receive);
            EXPECT_EQ(sent, 0) << p.name;
            EXPECT_EQ(received, 0) << p.name;
            EXPECT_EQ(line.end(0).reports.filesDone, 4) << p.name;
            int i = 0;
            for (size_t size : {300, 0, 1025, 5000}) {
                std::string got = orvtest::readFile(to / ("F" + std::to_string(size) + ".DAT"));
                EXPECT_TRUE(got == originals[static_cast<size_t>(i)])
                    << p.name << " size " << size << " got " << got.size();
                ++i;
            }
            // Sizes come from the headers (a header repeated after a lost answer repeats its size).
            auto& sizes = line.end(1).reports.totalSizes;
            sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
            EXPECT_EQ(sizes, (std::vector<uint32_t>{300, 0, 1025, 5000})) << p.name;
        }
}

// The sender follows the receiver's start character: "C" turns CRC on even in protocol
// 0; a NAK leaves the CRC variants in CRC, which a checksum receiver cannot read.
TEST(XymodemStart, SenderFollowsTheStartCharacter) {
    std::string original = orvtest::randomBytes(1000, 3);
    Outcome upgraded = transfer({"0 to CRC", xmodemSend, xmodemCrcReceive, false}, original);
    EXPECT_EQ(upgraded.sent, 0);
    EXPECT_EQ(upgraded.received, 0);
    EXPECT_TRUE(orvtest::equalUpToPadding(original, upgraded.data));

    // Paced, so that what each flush finds is the same in every run.
    Outcome mismatch = transfer({"CRC to 0", xmodemCrcSend, xmodemReceive, false}, original, {.bitsPerSecond = 115200});
    EXPECT_EQ(mismatch.received, 1);
    EXPECT_EQ(mismatch.sent, 1);
    auto has = [](const std::vector<std::string>& v, const char* t) {
        return std::find(v.begin(), v.end(), t) != v.end();
    };
    EXPECT_TRUE(has(mismatch.receiverMessages, "Checksum error"));
    EXPECT_TRUE(has(mismatch.receiverMessages, "Transfer ERROR!"));
}

// One of the receiver's ACKs is lost: the sender repeats the block, the receiver
// acknowledges it again and does not write it twice. The last block's ACK too: a YMODEM
// receiver then already has the whole file and takes the repeat while it waits for the
// next header.
TEST(XymodemRepeat, LostAckRepeatsTheBlockOnce) {
    struct Case {
        const Protocol& p;
        int lostAck;  // counting from 1; YMODEM's first is the header's
        const char* what;
    };
    const Case cases[] = {
        {kXmodemCrc, 2, "block 2"},
        {kXmodem1k, 2, "block 2"},
        {kYmodem, 3, "block 2"},
        {kYmodem, 6, "the last block"},
    };
    for (const Case& c : cases) {
        std::string label = std::string(c.p.name) + ", ACK of " + c.what;
        XferLine clean({.bitsPerSecond = 115200});
        transfer(c.p, orvtest::randomBytes(128 * 5, 9), {}, &clean);
        XferLine line({.bitsPerSecond = 115200});
        int acks = 0;
        line.end(1).filter = [&](uint64_t, uint8_t& byte) { return !(byte == xy::ACK && ++acks == c.lostAck); };
        std::string original = orvtest::randomBytes(128 * 5, 9);
        Outcome o = transfer(c.p, original, {}, &line);
        EXPECT_EQ(o.sent, 0) << label;
        EXPECT_EQ(o.received, 0) << label << ::testing::PrintToString(o.senderMessages)
                                 << ::testing::PrintToString(o.receiverMessages);
        if (c.p.batch) EXPECT_TRUE(o.data == original) << label;
        else EXPECT_TRUE(orvtest::equalUpToPadding(original, o.data)) << label;
        EXPECT_EQ(line.end(1).faults().filtered, 1u) << label;
        EXPECT_GE(line.end(1).bytesReceived(), clean.end(1).bytesReceived() + 128) << label << ": the block went again";
        EXPECT_FALSE(line.end(1).reports.hasMessage("Transfer ERROR!")) << label;
    }
}

// A streaming receiver that loses a header cannot have it again (the sender streams on):
// the batch fails rather than ending well without the file.
TEST(XymodemStreaming, LostHeaderFailsTheBatch) {
    orvtest::ScratchDir from, to;
    orvtest::writeBytes(from / "A", orvtest::randomBytes(300, 1));
    orvtest::writeBytes(from / "B", orvtest::randomBytes(300, 2));
    XferLine line;
    line.end(0).queueSend(from / "A");
    line.end(0).queueSend(from / "B");
    line.end(1).receiveDir = to.path();
    // A's header and three 128-byte blocks (133 bytes each) and its EOT: B's header starts
    // at byte 533; one of its name bytes is changed.
    line.end(0).filter = [](uint64_t index, uint8_t& byte) {
        if (index == 536) byte ^= 0x20;
        return true;
    };
    auto [sent, received] = line.run(ymodemGSend, ymodemGReceive);
    EXPECT_EQ(line.end(0).faults().filtered, 1u);
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(line.end(1).reports.hasMessage("CRC error"));
    EXPECT_TRUE(line.end(1).reports.hasMessage("Out of sync"));
    EXPECT_EQ(orvtest::readFile(to / "A"), orvtest::readFile(from / "A"));
    EXPECT_TRUE(orvtest::readFile(to / "B").empty());
    (void)sent;
}

// A receiver that empties its input a moment after each ACK and start character it
// sends, as lrzsz's rx and rb do (on a pty the sender's reply can land in between; they
// purge after a NAK too, which here would only make both ends' equal timeouts collide). The sender lets a reply
// to a start character and every EOT wait, and the blocks after ACKs too once one has
// been lost: one block is lost, which costs a second attempt, or a third when both ends
// time out at the same moment and the NAK crosses the repeat.
struct PurgingReceiver {
    XferServices inner;
    XferServices outer;
    static XferServices& innerOf(void* c) { return static_cast<PurgingReceiver*>(c)->inner; }
    explicit PurgingReceiver(const XferServices& s) : inner(s), outer(s) {
        outer.line.context = this;
        outer.reports.context = this;
        outer.line.readByte = [](void* c, uint16_t t) { return innerOf(c).line.readByte(innerOf(c).line.context, t); };
        outer.line.readBytes = [](void* c, uint8_t* b, int m, uint16_t t) {
            return innerOf(c).line.readBytes(innerOf(c).line.context, b, m, t);
        };
        outer.line.sendBytes = [](void* c, const uint8_t* b, int n) {
            return innerOf(c).line.sendBytes(innerOf(c).line.context, b, n);
        };
        outer.line.sendByte = [](void* c, uint16_t b) {
            XferServices& s = innerOf(c);
            int sent = s.line.sendByte(s.line.context, b);
            if (b == xy::ACK || b == xy::kStartCrc) {
                s.line.sleepMs(s.line.context, 1);
                s.line.flushReceive(s.line.context);
            }
            return sent;
        };
        outer.line.drain = [](void* c) { innerOf(c).line.drain(innerOf(c).line.context); };
        outer.line.sleepMs = [](void* c, uint16_t ms) { innerOf(c).line.sleepMs(innerOf(c).line.context, ms); };
        outer.line.inputWaiting = [](void* c) { return innerOf(c).line.inputWaiting(innerOf(c).line.context); };
        outer.line.flushTransmit = [](void* c) { innerOf(c).line.flushTransmit(innerOf(c).line.context); };
        outer.line.flushReceive = [](void* c) { innerOf(c).line.flushReceive(innerOf(c).line.context); };
        outer.line.setBreak = [](void* c, int on) { innerOf(c).line.setBreak(innerOf(c).line.context, on); };
        outer.line.pump = [](void* c) { innerOf(c).line.pump(innerOf(c).line.context); };
        outer.line.cancelled = [](void* c) { return innerOf(c).line.cancelled(innerOf(c).line.context); };
        outer.line.ticks = [](void* c) { return innerOf(c).line.ticks(innerOf(c).line.context); };
        outer.reports.fileStartsReceive = [](void* c, char* a, char* b) {
            innerOf(c).reports.fileStartsReceive(innerOf(c).reports.context, a, b);
        };
        outer.reports.fileStartsSend = [](void* c, char* a, char* b) {
            innerOf(c).reports.fileStartsSend(innerOf(c).reports.context, a, b);
        };
        outer.reports.totalSize = [](void* c, uint32_t n) {
            innerOf(c).reports.totalSize(innerOf(c).reports.context, n);
        };
        outer.reports.resetProgress = [](void* c) { innerOf(c).reports.resetProgress(innerOf(c).reports.context); };
        outer.reports.progress = [](void* c, uint32_t d, uint16_t b) {
            innerOf(c).reports.progress(innerOf(c).reports.context, d, b);
        };
        outer.reports.message = [](void* c, const char* t) {
            innerOf(c).reports.message(innerOf(c).reports.context, t);
        };
        outer.reports.fileDone = [](void* c) { innerOf(c).reports.fileDone(innerOf(c).reports.context); };
        outer.reports.fileFailed = [](void* c) { innerOf(c).reports.fileFailed(innerOf(c).reports.context); };
    }
};

TEST(XymodemSend, RepliesOutwaitAReceiverThatPurgesAfterItsAnswers) {
    for (const Protocol& p : {kXmodemCrc, kXmodem1k, kYmodem}) {
        Protocol purging = p;
        static Routine receive;
        receive = p.receive;
        purging.receive = [](const XferServices& s) {
            PurgingReceiver r(s);
            return receive(r.outer);
        };
        std::string original = orvtest::randomBytes(5000, 4);
        Outcome o = transfer(purging, original);
        std::string messages =
            ::testing::PrintToString(o.senderMessages) + ::testing::PrintToString(o.receiverMessages);
        EXPECT_EQ(o.sent, 0) << p.name << messages;
        EXPECT_EQ(o.received, 0) << p.name << messages;
        EXPECT_TRUE(p.batch ? o.data == original : orvtest::equalUpToPadding(original, o.data)) << p.name;
        auto retries = std::count(o.senderMessages.begin(), o.senderMessages.end(), "Timeout on sector ACK") +
                       std::count(o.senderMessages.begin(), o.senderMessages.end(), "Received NAK on sector");
        EXPECT_LE(retries, 2) << p.name << messages;
        EXPECT_EQ(std::count(o.senderMessages.begin(), o.senderMessages.end(), "No ACK on EOT"), 0) << p.name;
    }
}

// The YMODEM-G sender streams only to a receiver that asked with "G". One that asked
// with "C" (a boot loader's loady) gets YMODEM: each block waits for its ACK, so even a
// receiver that throws away what arrives while it answers gets every block.
TEST(XymodemStreaming, AReceiverThatAskedWithCGetsAnAckPerBlock) {
    Protocol toCrcReceiver{"YModem-G to a C receiver", ymodemGSend, nullptr, true};
    toCrcReceiver.receive = [](const XferServices& s) {
        PurgingReceiver r(s);
        return ymodemReceive(r.outer);
    };
    std::string original = orvtest::randomBytes(5000, 6);
    Outcome o = transfer(toCrcReceiver, original);
    std::string messages = ::testing::PrintToString(o.senderMessages) + ::testing::PrintToString(o.receiverMessages);
    EXPECT_EQ(o.sent, 0) << messages;
    EXPECT_EQ(o.received, 0) << messages;
    EXPECT_TRUE(o.data == original);
    // To a receiver that asks with "G" it still streams: the 20 blocks go unacknowledged.
    XferLine line;
    int acks = 0;
    line.end(1).filter = [&](uint64_t, uint8_t& byte) {
        acks += byte == xy::ACK;
        return true;
    };
    std::string longer = orvtest::randomBytes(20 * 1024, 6);
    Outcome streamed = transfer(kYmodemG, longer, {}, &line);
    EXPECT_EQ(streamed.sent, 0);
    EXPECT_TRUE(streamed.data == longer);
    EXPECT_LT(acks, 5) << "only the closing handshakes are acknowledged";
}

// The batch is over for the receiver only once it has acknowledged the empty header:
// a sender that never hears that ACK has not delivered the end of the batch.
TEST(XymodemBatch, AnUnacknowledgedClosingHeaderIsNoSuccess) {
    for (const Protocol& p : {kYmodem, kYmodemG}) {
        XferLine clean;
        int total = 0;
        clean.end(1).filter = [&](uint64_t, uint8_t& byte) {
            total += byte == xy::ACK;
            return true;
        };
        std::string original = orvtest::randomBytes(128 * 3, 7);
        Outcome ok = transfer(p, original, {}, &clean);
        ASSERT_EQ(ok.sent, 0) << p.name;
        XferLine line;
        int acks = 0;
        // Every ACK from the one that answered the empty header on is lost.
        line.end(1).filter = [&](uint64_t, uint8_t& byte) { return !(byte == xy::ACK && ++acks >= total); };
        Outcome o = transfer(p, original, {}, &line);
        EXPECT_EQ(o.sent, 1) << p.name << ::testing::PrintToString(o.senderMessages);
        EXPECT_TRUE(o.data == original) << p.name << ": the file itself went across";
    }
}

// A receiver that takes every block and never answers EOT: six EOTs, then the message.
TEST(XymodemEot, SixEotsThenNoAck) {
    orvtest::ScratchDir dir;
    orvtest::writeBytes(dir / "F", std::string(200, 'a'));
    XferLine line({.record = true});
    line.end(0).queueSend(dir / "F");
    int eots = 0;
    auto silentAtEnd = [&](const XferServices& s) {
        int b;
        do s.line.sendByte(s.line.context, 'C');  // until the sender is listening, as a receiver does
        while ((b = s.line.readByte(s.line.context, 3000)) < 0);
        for (; b >= 0; b = s.line.readByte(s.line.context, 10000)) {
            if (b == xy::EOT) {
                ++eots;
                continue;
            }
            uint8_t rest[132];
            int have = 0;
            while (have < 132) have += std::max(0, s.line.readBytes(s.line.context, rest + have, 132 - have, 1000));
            s.line.sendByte(s.line.context, xy::ACK);
        }
        return 0;
    };
    auto [sent, ignored] = line.run(xmodemCrcSend, silentAtEnd);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(eots, 6);
    EXPECT_TRUE(line.end(0).reports.hasMessage("No ACK on EOT"));
    EXPECT_EQ(line.end(0).reports.filesFailed, 1);
}

// Plain XMODEM with two queued files: two transfers one after the other, each started
// by its own start character.
TEST(XymodemQueue, XmodemSendsQueuedFilesOneAfterTheOther) {
    orvtest::ScratchDir dir;
    orvtest::writeBytes(dir / "A", std::string(300, 'a'));
    orvtest::writeBytes(dir / "B", std::string(200, 'b'));
    XferLine line;
    line.end(0).queueSend(dir / "A");
    line.end(0).queueSend(dir / "B");
    int n = 0;
    line.end(1).onFileStartsReceive = [&](char*, char* dest) {
        std::snprintf(dest, kNameBufferSize, "%s", (dir / ("R" + std::to_string(n++))).c_str());
    };
    auto receiveTwo = [](const XferServices& s) { return xmodemCrcReceive(s) | xmodemCrcReceive(s); };
    auto [sent, received] = line.run(xmodemCrcSend, receiveTwo);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(orvtest::equalUpToPadding(std::string(300, 'a'), orvtest::readFile(dir / "R0")));
    EXPECT_TRUE(orvtest::equalUpToPadding(std::string(200, 'b'), orvtest::readFile(dir / "R1")));
}

TEST(XymodemCancel, EitherSideStopsTheOther) {
    for (const Protocol& p : kAll) {
        for (int side : {0, 1}) {
            XferLine line;
            line.end(side).onProgress = [&](uint32_t done) {
                if (done >= 4096) line.cancel(side);
            };
            std::string original = orvtest::randomBytes(50000, 1);
            Outcome o = transfer(p, original, {}, &line);
            std::string label = std::string(p.name) + (side ? " receiver" : " sender") + " cancels";
            EXPECT_NE(side ? o.received : o.sent, 0) << label;
            EXPECT_NE(o.data, original) << label;
            // The frame would now send the cancel sequence; a receiver never kept the cut
            // file as done.
            EXPECT_EQ(line.end(1).reports.filesDone, 0) << label;
            EXPECT_FALSE(line.gaveUp()) << label;
        }
    }
}

TEST(XymodemReceive, UnwritableDestinationFailsCleanly) {
    orvtest::ScratchDir dir;
    orvtest::writeBytes(dir / "F", std::string(500, 'q'));
    for (const Protocol& p : {kXmodemCrc, kYmodem}) {
        XferLine line;
        line.end(0).queueSend(dir / "F");
        line.end(1).onFileStartsReceive = [](char*, char* dest) {
            std::snprintf(dest, kNameBufferSize, "/nonexistent/x");
        };
        // The receiver starts once the sender listens, so that its cancel is not flushed
        // away as stale input.
        auto lateReceive = [&](const XferServices& s) {
            s.line.sleepMs(s.line.context, 100);
            return p.receive(s);
        };
        auto [sent, received] = line.run(p.send, lateReceive);
        EXPECT_EQ(received, 1) << p.name;
        EXPECT_NE(sent, 0) << p.name;
        EXPECT_TRUE(line.end(1).reports.hasMessage("Unable to Open File!")) << p.name;
        EXPECT_FALSE(line.gaveUp()) << p.name;
    }
}

// A noisy line: every transfer delivers the file intact or fails; with a CRC a damaged
// file is never reported done. The checksum variant's misses are counted and printed.
TEST(XymodemNoise, IntactOrCleanFailure) {
    const double rates[] = {1e-4, 1e-3};
    for (const Protocol& p : kAll) {
        for (double rate : rates) {
            int intact = 0, failed = 0, damagedDone = 0;
            for (uint64_t seed = 1; seed <= 6; ++seed) {
                LineOptions options{
                    .seed = seed, .dropRate = rate / 3, .flipRate = rate / 3, .duplicateRate = rate / 3};
                std::string original = orvtest::randomBytes(20000, seed);
                Outcome o = transfer(p, original, options);
                bool same = p.batch ? o.data == original : orvtest::equalUpToPadding(original, o.data);
                bool done = o.sent == 0 && o.received == 0;
                if (getenv("XY_DEBUG") && !(same && done)) {
                    std::printf("%s seed %d: sent %d received %d\n  sender:", p.name, (int)seed, o.sent, o.received);
                    for (auto& m : o.senderMessages) std::printf(" [%s]", m.c_str());
                    std::printf("\n  receiver:");
                    for (auto& m : o.receiverMessages) std::printf(" [%s]", m.c_str());
                    std::printf("\n");
                }
                if (same && done) {
                    ++intact;
                } else if (!done) {
                    ++failed;
                } else {
                    ++damagedDone;
                }
                if (&p != &kAll[0] && !same) {
                    EXPECT_FALSE(done) << p.name << " rate " << rate << " seed " << seed
                                       << ": damaged file reported done";
                }
            }
            std::printf("noise %-10s rate %g: %d intact, %d failed cleanly, %d damaged accepted\n", p.name, rate,
                        intact, failed, damagedDone);
        }
    }
}

}  // namespace
}  // namespace orv::xfer

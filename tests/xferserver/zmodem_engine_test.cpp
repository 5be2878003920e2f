// The ZMODEM sender and receiver each against a scripted far side: the prepared frames of
// a peer go in, and what our engine answers is read back frame by frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "common/checksums.h"
#include "protocols/zmodem.h"
#include "protocols/zmodem_link.h"
#include "support/fd_xfer.h"
#include "support/memory_line.h"
#include "support/read_file.h"
#include "support/xfer_data.h"
#include "support/xfer_line.h"

using namespace orv::xfer::zmodem;
using orvtest::MemoryLine;

namespace {

// Builds a far side's frames with our own writers.
struct Frames {
    MemoryLine line;
    orv::xfer::XferServices services = line.services();
    std::unique_ptr<Link> link = std::make_unique<Link>();
    explicit Frames(bool crc32 = true) {
        link->services = &services;
        link->sendCrc32 = crc32;
    }
    std::string take() {
        flushOut(*link);
        std::string s = line.output;
        line.output.clear();
        return s;
    }
    std::string hex(int type, uint32_t value = 0) {
        uint8_t b[4];
        positionBytes(value, b);
        sendHexHeader(*link, type, b);
        return take();
    }
    std::string flags(int type, uint8_t zf0) {
        uint8_t b[4] = {0, 0, 0, zf0};
        sendHexHeader(*link, type, b);
        return take();
    }
    std::string binary(int type, uint32_t value = 0) {
        uint8_t b[4];
        positionBytes(value, b);
        sendBinaryHeader(*link, type, b);
        return take();
    }
    std::string subpacket(const std::string& data, uint8_t end) {
        sendSubpacket(*link, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size()), end);
        return take();
    }
};

// Reads back what an engine sent, as a list of frames.
struct Reader {
    MemoryLine line;
    orv::xfer::XferServices services;
    std::unique_ptr<Link> link = std::make_unique<Link>();
    explicit Reader(const std::string& wire) {
        line.input = wire;
        services = line.services();
        link->services = &services;
    }
    int next() { return readHeader(*link); }
    std::string data() {
        uint8_t buffer[kDataBufferLength];
        int end = readSubpacket(*link, buffer, sizeof buffer);
        return end < 0 ? std::string("<error>") : std::string(reinterpret_cast<char*>(buffer), link->rxLength);
    }
};

struct Recorder {
    std::vector<std::string> announced;
    std::string dest;
    int done = 0, failed = 0;
    uint32_t total = 0;
};

void record(orv::xfer::XferServices& s, Recorder& r) {
    static thread_local Recorder* current;
    current = &r;
    s.reports.fileStartsReceive = [](void*, char* source, char* dest) {
        current->announced.push_back(source);
        if (!current->dest.empty()) std::snprintf(dest, orv::xfer::kNameBufferSize, "%s", current->dest.c_str());
    };
    s.reports.fileDone = [](void*) { ++current->done; };
    s.reports.fileFailed = [](void*) { ++current->failed; };
    s.reports.totalSize = [](void*, uint32_t size) { current->total = size; };
}

std::string zeroPadded(const std::string& info) {
    std::string s = info;
    s.resize(kFileInfoLength, '\0');
    return s;
}

TEST(ZmodemReceiver, InvitesWith00000027AndAnswersZsinitZfreecntAndZfin) {
    Frames f;
    MemoryLine far;
    far.input = f.binary(ZSINIT) + f.subpacket(std::string("AT\0", 3), kZcrcw) + f.hex(ZFREECNT) + f.hex(ZFIN) + "OO";
    orv::xfer::XferServices s = far.services();
    EXPECT_EQ(orv::xfer::zmodemReceive(s), 0);
    Reader out(far.output);
    EXPECT_EQ(out.next(), ZRINIT);
    EXPECT_EQ(out.link->rxHeader[3], 0x27);
    EXPECT_EQ(rxPosition(*out.link) & 0xFFFFFF, 0u) << "buffer size 0";
    EXPECT_EQ(out.next(), ZACK);
    EXPECT_EQ(rxPosition(*out.link), 1u) << "ZSINIT acknowledged with 1";
    EXPECT_EQ(out.next(), ZACK);
    EXPECT_EQ(rxPosition(*out.link), 0xFFFFFFFFu) << "free space unlimited";
    EXPECT_EQ(out.next(), ZFIN);
    EXPECT_EQ(far.output.substr(0, 14),
              "**\x18"
              "B0100000027")
        << "hex";
    EXPECT_EQ(far.messages, std::vector<std::string>{"Ending file transfer"});
}

TEST(ZmodemReceiver, ARemoteCommandGetsZcomplAndIsNotRun) {
    std::string dir = orvtest::makeTempDir("zcmd");
    std::string marker = dir + "/ran";
    Frames f;
    MemoryLine far;
    far.input = f.binary(ZCOMMAND) + f.subpacket("touch " + marker + std::string(1, '\0'), kZcrcw) + f.hex(ZFIN) + "OO";
    orv::xfer::XferServices s = far.services();
    EXPECT_EQ(orv::xfer::zmodemReceive(s), 0);
    Reader out(far.output);
    EXPECT_EQ(out.next(), ZRINIT);
    EXPECT_EQ(out.next(), ZCOMPL);
    EXPECT_EQ(out.next(), ZFIN);
    struct stat st {};
    EXPECT_NE(stat(marker.c_str(), &st), 0);
}

TEST(ZmodemReceiver, NamesAndSizesFromTheFileInformation) {
    struct Case {
        const char* name;
        std::string info;
        const char* offered;
        uint32_t total;
    } cases[] = {
        {"no attributes", std::string("DIR/NAME.\0", 10), "DIR_NAME", orv::xfer::kUnknownSize},
        {"with size",
         std::string("a/b.\0"
                     "5 14757153010 100644",
                     25),
         "a/b.", 5},
        {"empty name",
         std::string("\0"
                     "5",
                     2),
         "", 5},
    };
    for (const Case& c : cases) {
        std::string dir = orvtest::makeTempDir("zname");
        Frames f;
        MemoryLine far;
        far.input = f.binary(ZFILE) + f.subpacket(zeroPadded(c.info), kZcrcw) + f.binary(ZDATA, 0) +
                    f.subpacket("hello", kZcrce) + f.binary(ZEOF, 5) + f.hex(ZFIN) + "OO";
        orv::xfer::XferServices s = far.services();
        Recorder r;
        r.dest = dir + "/out";
        record(s, r);
        EXPECT_EQ(orv::xfer::zmodemReceive(s), 0) << c.name;
        ASSERT_EQ(r.announced.size(), 1u) << c.name;
        EXPECT_EQ(r.announced[0], c.offered) << c.name;
        EXPECT_EQ(r.total, c.total) << c.name;
        EXPECT_EQ(orvtest::readFile(dir + "/out"), "hello") << c.name;
        EXPECT_EQ(r.done, 1) << c.name;
        Reader out(far.output);
        EXPECT_EQ(out.next(), ZRINIT) << c.name;
        EXPECT_EQ(out.next(), ZRPOS) << c.name;
        EXPECT_EQ(rxPosition(*out.link), 0u) << c.name;
        EXPECT_EQ(out.next(), ZRINIT) << c.name << ": the next invitation";
    }
}

TEST(ZmodemReceiver, AFileThatCannotBeWrittenIsSkippedTheBatchGoesOnAndFails) {
    std::string dir = orvtest::makeTempDir("zskip");
    Frames f;
    MemoryLine far;
    far.input = f.binary(ZFILE) +
                f.subpacket(zeroPadded(std::string("x\0"
                                                   "3",
                                                   3)),
                            kZcrcw) +
                f.binary(ZFILE) +
                f.subpacket(zeroPadded(std::string("y\0"
                                                   "3",
                                                   3)),
                            kZcrcw) +
                f.binary(ZDATA, 0) + f.subpacket("abc", kZcrce) + f.binary(ZEOF, 3) + f.hex(ZFIN) + "OO";
    orv::xfer::XferServices s = far.services();
    static std::string okName;
    okName = dir + "/y";
    s.reports.fileStartsReceive = [](void*, char* source, char* dest) {
        std::snprintf(dest, orv::xfer::kNameBufferSize, "%s",
                      source[0] == 'x' ? "/nonexistent-directory/x" : okName.c_str());
    };
    int done = 0, failed = 0;
    static int* doneCount;
    static int* failedCount;
    doneCount = &done;
    failedCount = &failed;
    s.reports.fileDone = [](void*) { ++*doneCount; };
    s.reports.fileFailed = [](void*) { ++*failedCount; };
    EXPECT_EQ(orv::xfer::zmodemReceive(s), 1) << "a batch that lost a file is no success";
    EXPECT_EQ(done, 1);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(orvtest::readFile(okName), "abc");
    Reader out(far.output);
    EXPECT_EQ(out.next(), ZRINIT);
    EXPECT_EQ(out.next(), ZSKIP) << "the invitation after the file that did not open";
    EXPECT_EQ(out.next(), ZRPOS);
}

TEST(ZmodemReceiver, AnErrorSendsAttnBeforeZrpos) {
    std::string dir = orvtest::makeTempDir("zattn");
    Frames f;
    MemoryLine far;
    far.flushDiscards = false;
    std::string bad = f.subpacket("hello", kZcrcg);
    bad[2] ^= 0x01;
    far.input = f.binary(ZSINIT) + f.subpacket(std::string("\xdd!\0", 3), kZcrcw) + f.binary(ZFILE) +
                f.subpacket(zeroPadded(std::string("n\0"
                                                   "5",
                                                   3)),
                            kZcrcw) +
                f.binary(ZDATA, 0) + bad + f.binary(ZDATA, 0) + f.subpacket("hello", kZcrce) + f.binary(ZEOF, 5) +
                f.hex(ZFIN) + "OO";
    orv::xfer::XferServices s = far.services();
    Recorder r;
    r.dest = dir + "/n";
    record(s, r);
    EXPECT_EQ(orv::xfer::zmodemReceive(s), 0);
    EXPECT_EQ(orvtest::readFile(dir + "/n"), "hello");
    EXPECT_EQ(far.breaks, 1) << "0xDD in Attn: a pause and a break";
    EXPECT_GE(far.now, 2000u);
    size_t attn = far.output.find(
        "!**\x18"
        "B09");
    EXPECT_NE(attn, std::string::npos) << "Attn, then ZRPOS";
}

TEST(ZmodemReceiver, SixteenUnansweredInvitationsFail) {
    MemoryLine far;
    orv::xfer::XferServices s = far.services();
    EXPECT_EQ(orv::xfer::zmodemReceive(s), 1);
    Reader out(far.output);
    int invitations = 0;
    while (out.next() == ZRINIT) ++invitations;
    EXPECT_EQ(invitations, 16);
}

std::string makeSourceFile(const std::string& tag, const std::string& bytes) {
    std::string path = orvtest::makeTempDir(tag) + "/data file.bin";
    orvtest::writeFileBytes(path, bytes);
    return path;
}

void queueOne(orv::xfer::XferServices& s, const std::string& path) {
    static thread_local std::string pending;
    pending = path;
    s.reports.fileStartsSend = [](void*, char* source, char*) {
        std::snprintf(source, orv::xfer::kNameBufferSize, "%s", pending.c_str());
        pending.clear();
    };
}

TEST(ZmodemSender, WithoutCrc32FromTheReceiverEveryBinaryHeaderIsCrc16) {
    std::string bytes = orvtest::seededBytes(3000, 5);
    std::string path = makeSourceFile("zs16", bytes);
    Frames f(false);
    MemoryLine far;
    // The scripted receiver falls silent after ZRPOS: the sender streams, sends ZEOF and
    // gives up waiting for an answer, all of it in CRC-16 frames.
    far.input = f.flags(ZRINIT, kCanFullDuplex | kCanOverlapIo) + f.hex(ZRPOS, 0);
    orv::xfer::XferServices s = far.services();
    queueOne(s, path);
    EXPECT_EQ(orv::xfer::zmodemSend(s), 0);
    Reader out(far.output);
    EXPECT_EQ(out.next(), ZRQINIT);
    EXPECT_EQ(out.next(), ZFILE);
    EXPECT_FALSE(out.link->receiveCrc32);
    std::string info = out.data();
    ASSERT_EQ(info.size(), static_cast<size_t>(kFileInfoLength));
    EXPECT_EQ(std::string(info.c_str()), "data file.bin") << "the base name";
    EXPECT_EQ(std::string(info.c_str() + 14).substr(0, 5), "3000 ") << "size, then the time in octal";
    EXPECT_EQ(out.next(), ZDATA);
    EXPECT_FALSE(out.link->receiveCrc32);
    EXPECT_EQ(out.data(), bytes.substr(0, 1024));
    EXPECT_EQ(out.data(), bytes.substr(1024, 1024));
    EXPECT_EQ(out.data(), bytes.substr(2048));
    EXPECT_EQ(out.next(), ZEOF);
    EXPECT_EQ(rxPosition(*out.link), 3000u);
    EXPECT_EQ(out.next(), ZFIN);
    EXPECT_EQ(far.output.find("*\x18"
                              "C"),
              std::string::npos);
}

TEST(ZmodemSender, ZcrcIsAnsweredWithTheCrc32OfTheFileOrItsStart) {
    std::string bytes = orvtest::seededBytes(5000, 6);
    std::string path = makeSourceFile("zcrc", bytes);
    struct Case {
        uint32_t position;
        size_t covered;
    } cases[] = {{0, 5000}, {100, 100}};
    for (const Case& c : cases) {
        Frames f;
        MemoryLine far;
        far.input = f.flags(ZRINIT, 0x23) + f.hex(ZCRC, c.position) + f.hex(ZSKIP) + f.hex(ZFIN);
        orv::xfer::XferServices s = far.services();
        queueOne(s, path);
        EXPECT_EQ(orv::xfer::zmodemSend(s), 0);
        Reader out(far.output);
        EXPECT_EQ(out.next(), ZRQINIT);
        EXPECT_EQ(out.next(), ZFILE);
        out.data();
        EXPECT_EQ(out.next(), ZCRC) << c.position;
        EXPECT_EQ(rxPosition(*out.link), orv::xfer::crc32(reinterpret_cast<const uint8_t*>(bytes.data()), c.covered))
            << c.position;
        EXPECT_EQ(out.next(), ZFIN) << "skipped: the batch ends";
    }
}

TEST(ZmodemSender, TheHeaderTimeoutFollowsThePortSpeed) {
    struct Case {
        uint16_t speed;
        uint32_t waited;
    } cases[] = {{2400, 25000}, {9600, 10000}, {300, 58000}};
    std::string path = makeSourceFile("zt", "x");
    for (const Case& c : cases) {
        MemoryLine far;
        far.speed = c.speed;
        orv::xfer::XferServices s = far.services();
        queueOne(s, path);
        EXPECT_EQ(orv::xfer::zmodemSend(s), 1) << c.speed << ": no receiver";
        EXPECT_EQ(far.now, c.waited) << c.speed;
    }
}

TEST(ZmodemSender, CancelMidFileSendsCanAndBsAndBothSidesFail) {
    std::string dir = orvtest::makeTempDir("zcancel");
    std::string path = makeSourceFile("zcancel-src", orvtest::seededBytes(200000, 8));
    orvtest::XferLine line({.record = true});
    line.end(0).queueSend(path);
    line.end(1).receiveDir = dir;
    line.end(0).onProgress = [&](uint32_t done) {
        if (done > 50000) line.cancel(0);
    };
    auto [sent, received] = line.run(orv::xfer::zmodemSend, orv::xfer::zmodemReceive);
    EXPECT_EQ(sent, 1);
    EXPECT_EQ(received, 1);
    const std::vector<uint8_t>& wire = line.end(0).wire();
    std::string tail(wire.end() - 20, wire.end());
    EXPECT_EQ(tail, std::string(10, '\x18') + std::string(10, '\x08'));
    EXPECT_EQ(line.end(1).reports.filesDone, 0);
    EXPECT_EQ(line.end(1).reports.filesFailed, 1);
    EXPECT_TRUE(line.end(1).reports.hasMessage("Sender Canceled"));
    EXPECT_EQ(line.end(0).reports.filesFailed, 1);
}

}  // namespace

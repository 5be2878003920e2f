// The B+ engine against the test host over the in-process line: the parameters
// exchange, downloads with and without resume, uploads, injected NAK, ENQ and failure
// packets, noise, and the packet layer byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "protocols/bplus.h"
#include "protocols/bplus_packet.h"
#include "support/bplus_host.h"
#include "support/xfer_line.h"

namespace fs = std::filesystem;
using namespace orv::xfer;
using orvtest::BPlusHost;

namespace {

std::string randomData(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string d(n, 0);
    for (char& c : d) c = static_cast<char>(rng());
    return d;
}

struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("orv-bplus-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() { fs::remove_all(dir); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string& name, const std::string& data) const {
        std::ofstream(dir / name, std::ios::binary) << data;
    }
};

// Runs the host on end 0 and our engine on end 1 in the scratch dir, which stands for
// the frame's working directory: received files land there under the name the engine
// chose (or the one `named` gives, as a user's choice would), uploads are read from it.
std::pair<int, int> session(BPlusHost& host, Scratch& scratch, const orvtest::LineOptions& options = {},
                            const std::string& named = "") {
    orvtest::XferLine line(options);
    line.end(1).receiveDir = scratch.dir.string();
    line.end(1).onFileStartsReceive = [named](char*, char* dest) {
        if (!named.empty()) std::snprintf(dest, kNameBufferSize, "%s", named.c_str());
    };
    line.end(1).onFileStartsSend = [](char*, char*) {};
    fs::path before = fs::current_path();
    fs::current_path(scratch.dir);
    auto result = line.run(std::ref(host), [](const XferServices& s) { return bplusTransfer(s); });
    fs::current_path(before);
    EXPECT_FALSE(line.gaveUp());
    return result;
}

bool exists(const Scratch& scratch, const std::string& name) {
    std::error_code e;
    return fs::exists(fs::symlink_status(scratch.dir / name, e));
}

// A download that the host cuts short after `blocks` data packets: the part stays.
void cutDownload(Scratch& scratch, const std::string& name, const std::string& whole, int blocks) {
    BPlusHost host;
    host.file = whole;
    host.fileName = name;
    host.failAt = blocks;
    auto [hostResult, ours] = session(host, scratch);
    EXPECT_EQ(ours, 1) << "a cut download fails";
    EXPECT_EQ(scratch.read(name), whole.substr(0, static_cast<size_t>(blocks) * 512));
}

uint16_t crcOf(const std::string& data) {
    uint16_t crc = 0xFFFF;
    for (char c : data) crc = crc16Step(crc, static_cast<uint8_t>(c));
    return crc;
}

}  // namespace

TEST(BPlusPacket, ChecksQuotingAndTheEtxByte) {
    // ETX, masked by default, goes as DLE 0x43; so does a check byte that is masked.
    std::string q;
    bplus::quoteChar(0x03, bplus::Masks::defaults(), bplus::kQuoteNormal, false, q);
    EXPECT_EQ(q, "\x10\x43");
    q.clear();
    bplus::quoteChar(0x85, bplus::Masks::defaults(), bplus::kQuoteAll, false, q);
    EXPECT_EQ(q, "\x10\x65");
    EXPECT_EQ(bplus::unquote(0x65), 0x85);
    EXPECT_EQ(bplus::unquote(0x43), 0x03);
    q.clear();
    bplus::quoteChar(0x01, bplus::Masks::defaults(), bplus::kQuoteNormal, false, q);
    EXPECT_EQ(q, "\x01") << "not masked by default";
    // CRC-16 from 0xFFFF over "123456789" is the CCITT-FALSE check value 0x29B1.
    uint16_t crc = 0xFFFF;
    for (char c : std::string("123456789")) crc = crc16Step(crc, static_cast<uint8_t>(c));
    EXPECT_EQ(crc, 0x29B1);
    uint8_t sum = 0;
    for (uint8_t c : {0xFF, 0xFF}) sum = bplus::bChecksumUpdate(sum, c);
    EXPECT_EQ(sum, (((0xFF * 2 & 0xFF) | 1) + 0xFF) % 256 + 1);
}

TEST(BPlus, DownloadsAcrossBlockSizesAndWindows) {
    struct Case {
        const char* name;
        size_t size;
        uint8_t blocks;
        uint8_t window;
        bool crc;
    } cases[] = {
        {"empty", 0, 4, 2, true},
        {"one block", 512, 4, 2, true},
        {"checksum, no send-ahead", 3000, 4, 1, false},
        {"256-byte blocks", 5000, 2, 2, true},
        {"larger", 100000, 4, 2, true},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        BPlusHost host;
        host.file = randomData(c.size, 3);
        host.blocks = c.blocks;
        host.window = c.window;
        host.crc = c.crc;
        host.fileName = "GET.BIN";
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(hostResult, 0) << c.name;
        EXPECT_EQ(ours, 0) << c.name;
        EXPECT_TRUE(host.completed) << c.name;
        EXPECT_EQ(scratch.read("GET.BIN"), host.file) << c.name;
    }
}

TEST(BPlus, UploadsWithSendAheadAndAnInjectedNak) {
    for (int nakAt : {-1, 0, 3}) {
        Scratch scratch;
        std::string data = randomData(20000, 4);
        scratch.write("PUT.BIN", data);
        BPlusHost host;
        host.request = BPlusHost::Request::Upload;
        host.fileName = "PUT.BIN";
        host.nakAt = nakAt;
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(hostResult, 0) << "nak at " << nakAt;
        EXPECT_EQ(ours, 0) << "nak at " << nakAt;
        EXPECT_TRUE(host.completed) << "nak at " << nakAt;
        EXPECT_EQ(host.received, data) << "nak at " << nakAt;
        if (nakAt >= 0) {
            EXPECT_GE(host.enqsAnswered, 1) << "the NAK is followed by an ENQ";
        }
    }
}

// One sequence value for both directions: after the host's "+" (n) and ours (n + 1)
// the host's request carries n + 2, and our packets follow on from the host's.
TEST(BPlus, SequenceNumbersFollowOneValueForBothDirections) {
    for (int start : {0, 7, 8, 9}) {
        for (bool up : {false, true}) {
            Scratch scratch;
            BPlusHost host;
            host.startSequence = start;
            host.fileName = "SEQ.BIN";
            std::string data = randomData(3000, 9);
            if (up) {
                host.request = BPlusHost::Request::Upload;
                scratch.write("SEQ.BIN", data);
            } else {
                host.file = data;
            }
            auto [hostResult, ours] = session(host, scratch);
            EXPECT_EQ(hostResult, 0) << "start " << start << " up " << up;
            EXPECT_EQ(ours, 0) << "start " << start << " up " << up;
            EXPECT_TRUE(host.completed) << "start " << start << " up " << up;
            EXPECT_EQ(host.naksSent + host.outOfSequence, 0) << "start " << start << " up " << up;
            EXPECT_EQ(up ? host.received : scratch.read("SEQ.BIN"), data) << "start " << start << " up " << up;
        }
    }
}

TEST(BPlus, ACutDownloadIsResumedOrStartedAgain) {
    std::string whole = randomData(10000, 5);
    for (bool accept : {true, false}) {
        Scratch scratch;
        cutDownload(scratch, "PART.BIN", whole, 4);
        BPlusHost host;
        host.file = whole;
        host.fileName = "PART.BIN";
        host.acceptResume = accept;
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(ours, 0) << "accept " << accept;
        EXPECT_EQ(hostResult, 0) << "accept " << accept;
        EXPECT_EQ(host.resumeRequest, "Tr2048 " + std::to_string(crcOf(whole.substr(0, 2048))));
        EXPECT_EQ(scratch.read("PART.BIN"), whole) << "accept " << accept;
        EXPECT_FALSE(exists(scratch, "PART-1.BIN")) << "accept " << accept;
        EXPECT_FALSE(exists(scratch, ".PART.BIN.bpart")) << "a whole file is no longer partial";
    }
}

// A file that only has the host's name is not ours to resume or write over: the
// download takes a fresh name, with or without resume offered. A name the user gives
// is theirs to resume.
TEST(BPlus, AnExistingFileIsResumedOnlyWhenOursOrNamedByTheUser) {
    std::string whole = randomData(10000, 5);
    struct Case {
        const char* name;
        uint8_t resume;
        const char* named;
        const char* lands;
        bool resumed;
    } cases[] = {
        {"foreign, resume offered", 2, "", "OLD-1.BIN", false},
        {"foreign, no resume", 0, "", "OLD-1.BIN", false},
        {"named by the user", 2, "OLD.BIN", "OLD.BIN", true},
        {"named by the user, no resume", 0, "OLD.BIN", "OLD.BIN", false},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        std::string old = whole.substr(0, 3000);
        scratch.write("OLD.BIN", old);
        BPlusHost host;
        host.file = whole;
        host.fileName = "OLD.BIN";
        host.downloadResume = c.resume;
        auto [hostResult, ours] = session(host, scratch, {}, c.named);
        EXPECT_EQ(ours, 0) << c.name;
        EXPECT_EQ(host.resumeRequest.empty(), !c.resumed) << c.name;
        EXPECT_EQ(scratch.read(c.lands), whole) << c.name << ": whole, no stale tail";
        if (std::string(c.lands) != "OLD.BIN") {
            EXPECT_EQ(scratch.read("OLD.BIN"), old) << c.name;
        }
    }
    // A record of ours that names another file (the part was replaced since) is not
    // taken for this one; neither is a record planted as a link.
    for (bool planted : {false, true}) {
        Scratch scratch;
        cutDownload(scratch, "PART.BIN", whole, 2);
        fs::remove(scratch.dir / "PART.BIN");
        scratch.write("PART.BIN", "someone else's");
        if (planted) {
            fs::remove(scratch.dir / ".PART.BIN.bpart");
            fs::create_symlink(scratch.dir / "elsewhere", scratch.dir / ".PART.BIN.bpart");
        }
        BPlusHost host;
        host.file = whole;
        host.fileName = "PART.BIN";
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(ours, 0) << "planted " << planted;
        EXPECT_TRUE(host.resumeRequest.empty()) << "planted " << planted;
        EXPECT_EQ(scratch.read("PART.BIN"), "someone else's") << "planted " << planted;
        EXPECT_EQ(scratch.read("PART-1.BIN"), whole) << "planted " << planted;
        EXPECT_FALSE(exists(scratch, "elsewhere")) << "planted " << planted;
    }
    // A link planted as the record of a download to come is not written through.
    Scratch scratch;
    fs::create_symlink(scratch.dir / "elsewhere", scratch.dir / ".NEW.BIN.bpart");
    cutDownload(scratch, "NEW.BIN", whole, 2);
    EXPECT_FALSE(exists(scratch, "elsewhere"));
}

// A disk that fills up: the download fails (no success with a cut file), the host is
// told, and the part is kept as ours for a later resume.
TEST(BPlus, AFullDiskEndsTheDownloadAsFailed) {
    Scratch scratch;
    BPlusHost host;
    host.file = randomData(20000, 8);
    host.fileName = "FULL.BIN";
    static long room;
    room = 5000;
    static BPlusFiles full = systemFiles();
    full.write = [](void* c, int fd, const uint8_t* data, long count) {
        long n = std::min(count, room);
        room -= n;
        return systemFiles().write(c, fd, data, n);
    };
    orvtest::XferLine line;
    line.end(1).onFileStartsReceive = [](char*, char*) {};
    fs::path before = fs::current_path();
    fs::current_path(scratch.dir);
    auto [hostResult, ours] = line.run(std::ref(host), [](const XferServices& s) { return bplusTransfer(s, full); });
    fs::current_path(before);
    EXPECT_EQ(ours, 1);
    EXPECT_TRUE(line.end(1).reports.hasMessage("Disk write error"));
    ASSERT_FALSE(host.failures.empty());
    EXPECT_EQ(host.failures[0].substr(0, 2), "FI");
    EXPECT_FALSE(host.completed);
    EXPECT_EQ(scratch.read("FULL.BIN"), host.file.substr(0, 5000));
    EXPECT_TRUE(bplusOwnPartial((scratch.dir / "FULL.BIN").c_str()));
}

// The request's name is used up to 63 characters; a longer one keeps its extension.
TEST(BPlus, ALongRequestedNameKeepsItsExtension) {
    Scratch scratch;
    BPlusHost host;
    host.file = randomData(1000, 2);
    host.fileName = std::string(100, 'L') + ".ZIP";
    auto [hostResult, ours] = session(host, scratch);
    EXPECT_EQ(ours, 0);
    EXPECT_EQ(scratch.read(std::string(59, 'L') + ".ZIP"), host.file);
}

TEST(BPlus, EnqAndFailurePacketsFromTheHost) {
    {
        Scratch scratch;
        BPlusHost host;
        host.file = randomData(8000, 6);
        host.enqAt = 2;
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(ours, 0);
        EXPECT_EQ(scratch.read("FILE.BIN"), host.file);
    }
    {
        Scratch scratch;
        BPlusHost host;
        host.file = randomData(8000, 6);
        host.failAt = 3;
        orvtest::XferLine line;
        line.end(1).receiveDir = scratch.dir.string();
        auto [hostResult, ours] = line.run(std::ref(host), [](const XferServices& s) { return bplusTransfer(s); });
        EXPECT_EQ(ours, 1);
        EXPECT_TRUE(line.end(1).reports.hasMessage("B protocol Failure: XHost gave up on this file"));
    }
}

TEST(BPlus, RefusalsAndFileErrors) {
    struct Case {
        const char* name;
        BPlusHost::Request request;
        char type;
        const char* file;
        const char* message;
        char reason;
    } cases[] = {
        {"bad direction", BPlusHost::Request::Bad, 'B', "X", "Invalid transfer direction", 'N'},
        {"bad type", BPlusHost::Request::Download, 'Q', "X", "Invalid transfer type", 'N'},
        {"missing upload", BPlusHost::Request::Upload, 'B', "NOPE.BIN", "Cannot access file NOPE.BIN", 'M'},
        {"cannot create", BPlusHost::Request::Download, 'B', "F", "Cannot create file F", 'C'},
        {"a path is made plain", BPlusHost::Request::Download, 'B', "../../etc/F", "Cannot create file ../../etc/F",
         'C'},
    };
    for (const Case& c : cases) {
        Scratch scratch;
        BPlusHost host;
        host.request = c.request;
        host.transferType = c.type;
        host.fileName = c.file;
        host.file = "data";
        orvtest::XferLine line;
        std::string dir = scratch.dir.string();
        line.end(1).receiveDir = dir;
        // Downloads go to a directory that is not there.
        line.end(1).onFileStartsReceive = [dir](char*, char* dest) {
            EXPECT_EQ(std::string(dest), "F") << "the host's name reaches the frame plain";
            std::string path = dir + "/missing/" + dest;
            std::snprintf(dest, kNameBufferSize, "%s", path.c_str());
        };
        line.end(1).onFileStartsSend = [dir](char* source, char*) {
            std::string path = dir + "/" + source;
            std::snprintf(source, kNameBufferSize, "%s", path.c_str());
        };
        auto [hostResult, ours] = line.run(std::ref(host), [](const XferServices& s) { return bplusTransfer(s); });
        EXPECT_EQ(ours, 1) << c.name;
        EXPECT_TRUE(line.end(1).reports.hasMessage(c.message)) << c.name;
        ASSERT_FALSE(host.failures.empty()) << c.name;
        EXPECT_EQ(host.failures[0][1], c.reason) << c.name;
    }
}

TEST(BPlus, NoisyLineDeliversWholeFilesOrFails) {
    for (double rate : {1e-4, 1e-3}) {
        int whole = 0, failed = 0;
        for (uint64_t seed = 1; seed <= 6; ++seed) {
            for (bool up : {false, true}) {
                Scratch scratch;
                std::string data = randomData(30000, static_cast<uint32_t>(seed));
                BPlusHost host;
                host.fileName = "NOISY.BIN";
                if (up) {
                    host.request = BPlusHost::Request::Upload;
                    scratch.write("NOISY.BIN", data);
                } else {
                    host.file = data;
                }
                auto [hostResult, ours] =
                    session(host, scratch, {.seed = seed, .dropRate = rate, .flipRate = rate, .duplicateRate = rate});
                bool done = hostResult == 0 && ours == 0;
                if (done) {
                    EXPECT_EQ(up ? host.received : scratch.read("NOISY.BIN"), data) << "seed " << seed << " up " << up;
                    ++whole;
                } else {
                    ++failed;
                }
            }
        }
        EXPECT_GT(whole, 0);
        std::printf("B+ through noise at %g: %d whole, %d failed cleanly\n", rate, whole, failed);
    }
}

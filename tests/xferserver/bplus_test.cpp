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

// Runs the host on end 0 and our engine on end 1; received files land in the scratch dir
// and uploads are read from it.
std::pair<int, int> session(BPlusHost& host, Scratch& scratch, const orvtest::LineOptions& options = {}) {
    orvtest::XferLine line(options);
    line.end(1).receiveDir = scratch.dir.string();
    std::string dir = scratch.dir.string();
    line.end(1).onFileStartsSend = [dir](char* source, char*) {
        std::string path = dir + "/" + source;
        std::snprintf(source, kNameBufferSize, "%s", path.c_str());
    };
    auto result = line.run(std::ref(host), [](const XferServices& s) { return bplusTransfer(s); });
    EXPECT_FALSE(line.gaveUp());
    return result;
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
    for (char c : std::string("123456789")) crc = bplus::bCrcUpdate(crc, static_cast<uint8_t>(c));
    EXPECT_EQ(crc, 0x29B1);
    uint8_t sum = 0;
    for (uint8_t c : {0xFF, 0xFF}) sum = bplus::bChecksumUpdate(sum, c);
    EXPECT_EQ(sum, (((0xFF * 2 & 0xFF) | 1) + 0xFF) % 256 + 1);
}

TEST(BPlus, DownloadsAcrossBlockSizesAndWindows) {
    struct Case { const char* name; size_t size; uint8_t blocks; uint8_t window; bool crc; } cases[] = {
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

TEST(BPlus, ResumeGoesOnFromTheExistingPartOrStartsAgain) {
    std::string whole = randomData(10000, 5);
    for (bool accept : {true, false}) {
        Scratch scratch;
        scratch.write("PART.BIN", whole.substr(0, 4000));
        BPlusHost host;
        host.file = whole;
        host.fileName = "PART.BIN";
        host.acceptResume = accept;
        auto [hostResult, ours] = session(host, scratch);
        EXPECT_EQ(ours, 0) << "accept " << accept;
        EXPECT_EQ(hostResult, 0) << "accept " << accept;
        uint16_t crc = 0xFFFF;
        for (char c : whole.substr(0, 4000)) crc = bplus::bCrcUpdate(crc, static_cast<uint8_t>(c));
        EXPECT_EQ(host.resumeRequest, "Tr4000 " + std::to_string(crc));
        EXPECT_EQ(scratch.read("PART.BIN"), whole) << "accept " << accept;
    }
    // A host that does not allow resume: the existing file is written from the start.
    Scratch scratch;
    scratch.write("OLD.BIN", std::string(50000, 'x'));
    BPlusHost host;
    host.file = whole;
    host.fileName = "OLD.BIN";
    host.downloadResume = 0;
    auto [hostResult, ours] = session(host, scratch);
    EXPECT_EQ(ours, 0);
    EXPECT_TRUE(host.resumeRequest.empty());
    EXPECT_EQ(scratch.read("OLD.BIN"), whole) << "no stale tail of the old file";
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
    struct Case { const char* name; BPlusHost::Request request; char type; const char* file; const char* message; char reason; } cases[] = {
        {"bad direction", BPlusHost::Request::Bad, 'B', "X", "Invalid transfer direction", 'N'},
        {"bad type", BPlusHost::Request::Download, 'Q', "X", "Invalid transfer type", 'N'},
        {"missing upload", BPlusHost::Request::Upload, 'B', "NOPE.BIN", "Cannot access file NOPE.BIN", 'M'},
        {"cannot create", BPlusHost::Request::Download, 'B', "F", "Cannot create file F", 'C'},
        {"a path is made plain", BPlusHost::Request::Download, 'B', "../../etc/F", "Cannot create file ../../etc/F", 'C'},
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

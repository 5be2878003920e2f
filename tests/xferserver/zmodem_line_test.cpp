// Our ZMODEM sender against our receiver on the in-process line: clean batches, and
// batches through flips, drops, duplicates and garble bursts, where every file must
// arrive identical or the transfer fail, and no damaged file may be reported done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocols/zmodem.h"
#include "support/read_file.h"
#include "support/xfer_data.h"
#include "support/xfer_line.h"

using namespace orvtest;
using orv::xfer::XferServices;

namespace {

int countMessages(const EndReports& r, const std::string& text) {
    return static_cast<int>(std::count(r.messages.begin(), r.messages.end(), text));
}

struct Batch {
    std::string src, dst;
    std::vector<TestFile> files;
};

Batch makeBatch(const std::string& tag, const std::vector<TestFile>& spec) {
    Batch b{makeTempDir(tag + "-src"), makeTempDir(tag + "-dst"), spec};
    for (const TestFile& f : b.files) writeFileBytes(b.src + "/" + f.path, f.bytes);
    return b;
}

TEST(ZmodemOursToOurs, ABatchArrivesWholeWithCrc32Headers) {
    Batch b = makeBatch("zz", {{"zero", "zero", ""},
                               {"one", "one", seededBytes(1, 1)},
                               {"k1023", "k1023", seededBytes(1023, 2)},
                               {"k1024", "k1024", seededBytes(1024, 3)},
                               {"k1025", "k1025", seededBytes(1025, 4)},
                               {"text", "text", seededText(100000, 5)},
                               {"random", "random", seededBytes(300000, 6)}});
    XferLine line({.record = true});
    for (const TestFile& f : b.files) line.end(0).queueSend(b.src + "/" + f.path);
    line.end(1).receiveDir = b.dst;
    auto [sent, received] = line.run(orv::xfer::zmodemSend, orv::xfer::zmodemReceive);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(line.end(0).reports.filesDone, 7);
    EXPECT_EQ(line.end(1).reports.filesDone, 7);
    EXPECT_EQ(line.end(1).reports.filesFailed, 0);
    for (const TestFile& f : b.files) EXPECT_EQ(readFile(b.dst + "/" + f.path), f.bytes) << f.path;
    // The announced size reaches the receiver's total; the sender speaks binary CRC-32.
    ASSERT_EQ(line.end(1).reports.totalSizes.size(), 7u);
    EXPECT_EQ(line.end(1).reports.totalSizes[6], 300000u);
    std::string wire(line.end(0).wire().begin(), line.end(0).wire().end());
    EXPECT_NE(wire.find("*\x18"
                        "C\x04"),
              std::string::npos)
        << "ZFILE with CRC-32";
    EXPECT_EQ(wire.find("*\x18"
                        "A"),
              std::string::npos)
        << "no CRC-16 header";
    EXPECT_EQ(wire.substr(wire.size() - 2), "OO");
    EXPECT_FALSE(line.gaveUp());
}

// A file that cannot be written is skipped (the sender goes on with the next), and
// the batch ends as failed: nothing may report success for a file that is not there.
TEST(ZmodemOursToOurs, AFileThatCannotBeWrittenFailsTheBatch) {
    Batch b = makeBatch("zu", {{"first", "first", seededBytes(3000, 1)}, {"second", "second", seededBytes(2000, 2)}});
    XferLine line;
    for (const TestFile& f : b.files) line.end(0).queueSend(b.src + "/" + f.path);
    std::string dst = b.dst;
    line.end(1).onFileStartsReceive = [dst](char* source, char* dest) {
        std::string to = std::string(source) == "first" ? dst + "/no such directory/first" : dst + "/" + source;
        std::snprintf(dest, orv::xfer::kNameBufferSize, "%s", to.c_str());
    };
    auto [sent, received] = line.run(orv::xfer::zmodemSend, orv::xfer::zmodemReceive);
    EXPECT_NE(received, 0);
    EXPECT_EQ(sent, 0) << "the sender took the skip and went on";
    EXPECT_EQ(line.end(1).reports.filesFailed, 1);
    EXPECT_EQ(line.end(1).reports.filesDone, 1);
    EXPECT_EQ(readFile(b.dst + "/second"), b.files[1].bytes) << "the rest of the batch still comes";
    EXPECT_EQ(countMessages(line.end(1).reports, "Cannot create " + dst + "/no such directory/first"), 1);
    EXPECT_FALSE(line.gaveUp());
}

struct NoiseCase {
    const char* name;
    LineOptions options;
    // Of the four seeded batches, at least this many arrive whole. At 1e-3 a garble burst
    // starts in most 1024-byte subpackets, and how much stale data a receiver meets after
    // each ZRPOS depends on the scheduling of the two threads, so a batch may run out of
    // retries and fail cleanly.
    int minWhole;
};

void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

class ZmodemNoise : public ::testing::TestWithParam<NoiseCase> {};

// Every run ends by itself; a file reported done is identical; the outcome is printed
// with the recovery counts.
TEST_P(ZmodemNoise, FilesArriveWholeOrTheTransferFails) {
    const NoiseCase& c = GetParam();
    int succeeded = 0, resends = 0, smallest = 1024;
    const int seeds = 4;
    for (int seed = 1; seed <= seeds; ++seed) {
        Batch b = makeBatch(std::string("noise-") + c.name, {{"a.bin", "a.bin", seededBytes(48000, seed)},
                                                             {"b.txt", "b.txt", seededText(32000, seed)}});
        LineOptions options = c.options;
        options.seed = static_cast<uint64_t>(seed);
        XferLine line(options);
        for (const TestFile& f : b.files) line.end(0).queueSend(b.src + "/" + f.path);
        line.end(1).receiveDir = b.dst;
        auto [sent, received] = line.run(orv::xfer::zmodemSend, orv::xfer::zmodemReceive);
        SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
        EXPECT_FALSE(line.gaveUp()) << "a routine did not give up by itself";
        const EndReports& r = line.end(1).reports;
        int identical = 0;
        for (const TestFile& f : b.files) identical += readFile(b.dst + "/" + f.path) == f.bytes;
        EXPECT_LE(r.filesDone, identical) << "a damaged file was reported done";
        if (sent == 0 && received == 0 && r.filesDone == 2) {
            ++succeeded;
        } else if (std::getenv("ORV_NOISE_TRACE")) {
            std::string trace = "sender " + std::to_string(sent) + ":";
            for (const std::string& m : line.end(0).reports.messages) trace += " [" + m + "]";
            trace += "\nreceiver " + std::to_string(received) + ":";
            for (const std::string& m : r.messages) trace += " [" + m + "]";
            std::printf("%s seed %d at %u ms\n%s\n", c.name, seed, line.nowMs(), trace.c_str());
        }
        resends += countMessages(line.end(0).reports, "Resending");
        if (line.end(0).reports.smallestBlockSize)
            smallest = std::min<int>(smallest, line.end(0).reports.smallestBlockSize);
        EXPECT_GT(line.end(0).faults().total() + line.end(1).faults().total(), 0u);
    }
    std::printf("[ noise %s ] %d of %d batches whole, %d ZRPOS met by the sender, smallest block %d\n", c.name,
                succeeded, seeds, resends, smallest);
    EXPECT_GE(succeeded, c.minWhole) << "recovery should carry the batches through";
}

// The instantaneous line: the sender may run far ahead of the receiver, so recovery has
// to cope with much in flight. The port speed sets the garbage limit.
constexpr uint16_t kPort = 57600;

INSTANTIATE_TEST_SUITE_P(
    Faults, ZmodemNoise,
    ::testing::Values(
        NoiseCase{"flip_1e4", {.flipRate = 1e-4, .portSpeed = kPort}, 4},
        NoiseCase{"flip_1e3", {.flipRate = 1e-3, .portSpeed = kPort}, 1},
        NoiseCase{"drop_1e4", {.dropRate = 1e-4, .portSpeed = kPort}, 4},
        NoiseCase{"drop_1e3", {.dropRate = 1e-3, .portSpeed = kPort}, 1},
        NoiseCase{"duplicate_1e4", {.duplicateRate = 1e-4, .portSpeed = kPort}, 4},
        NoiseCase{"duplicate_1e3", {.duplicateRate = 1e-3, .portSpeed = kPort}, 1},
        // A burst that takes out the sender's ZRQINIT or ZFILE ends the send at its first
        // timeout, which ties with the receiver's own repeat of ZRINIT: which one comes
        // first depends on the two threads, so one batch of the four may fail cleanly.
        NoiseCase{"garble_1e4", {.burstRate = 1e-4, .portSpeed = kPort}, 3},
        NoiseCase{"garble_1e3", {.burstRate = 1e-3, .portSpeed = kPort}, 1},
        NoiseCase{
            "mixed_1e3",
            {.dropRate = 2.5e-4, .flipRate = 2.5e-4, .duplicateRate = 2.5e-4, .burstRate = 2.5e-4, .portSpeed = kPort},
            1}),
    [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

}  // namespace

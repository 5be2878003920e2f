// Kermit sender against Kermit receiver over the in-process line: whole files through a
// clean and a noisy line, batches, lost packets, errors, cancel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "protocols/kermit.h"
#include "protocols/kermit_packet.h"
#include "support/xfer_line.h"

namespace fs = std::filesystem;
using orv::xfer::kermitReceive;
using orv::xfer::kermitSend;

namespace {

struct Dirs {
    fs::path root, out;
    Dirs() {
        root = fs::temp_directory_path() / ("orv-kermit-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        out = root / "in";
        fs::create_directories(out);
    }
    ~Dirs() { fs::remove_all(root); }
    std::string file(const std::string& name, size_t size, uint32_t seed, bool text = false) {
        std::mt19937 rng(seed);
        std::string data(size, 0);
        for (size_t i = 0; i < size; ++i) data[i] = text ? "abc def\r\n#~"[rng() % 11] : static_cast<char>(rng());
        fs::path p = root / name;
        std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return p.string();
    }
};

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST(Kermit, FilesArriveWholeOverACleanAndANoisyLine) {
    struct Case {
        const char* name;
        size_t size;
        bool text;
        double flip, drop, dup;
        uint64_t seed;
    } cases[] = {
        {"empty", 0, false, 0, 0, 0, 1},
        {"one byte", 1, false, 0, 0, 0, 1},
        {"one packet less one", 85, false, 0, 0, 0, 1},
        {"binary 70k", 70000, false, 0, 0, 0, 2},
        {"text 20k", 20000, true, 0, 0, 0, 3},
        {"binary 30k noisy", 30000, false, 1e-4, 1e-4, 1e-4, 4},
        {"binary 30k noisier", 30000, false, 1e-3, 1e-3, 0, 5},
    };
    for (const Case& c : cases) {
        Dirs d;
        std::string source = d.file("data.bin", c.size, static_cast<uint32_t>(c.seed), c.text);
        orvtest::XferLine line({.seed = c.seed, .dropRate = c.drop, .flipRate = c.flip, .duplicateRate = c.dup});
        line.end(0).queueSend(source);
        line.end(1).receiveDir = d.out.string();
        auto [sent, received] = line.run(kermitSend, kermitReceive);
        fs::path got = d.out / "data.bin";
        if (sent == 0 && received == 0) {
            EXPECT_EQ(contents(got), contents(source)) << c.name;
        } else {
            // A noisy line may end the exchange, but only as a failure on both sides.
            EXPECT_GT(line.end(0).faults().total() + line.end(1).faults().total(), 0u) << c.name;
        }
        EXPECT_FALSE(line.gaveUp()) << c.name;
        if (c.flip == 0 && c.drop == 0) {
            EXPECT_EQ(sent, 0) << c.name;
            EXPECT_EQ(received, 0) << c.name;
            EXPECT_TRUE(line.end(1).reports.hasMessage("Receiving data.bin")) << c.name;
            EXPECT_TRUE(line.end(0).reports.hasMessage("Sending " + source)) << c.name;
            EXPECT_EQ(line.end(0).reports.lastProgress, c.size) << c.name;
            EXPECT_EQ(line.end(1).reports.lastProgress, c.size) << c.name;
        }
    }
}

TEST(Kermit, TwoFilesInOneBatch) {
    Dirs d;
    std::string a = d.file("a.bin", 5000, 1), b = d.file("b.txt", 3000, 2, true);
    orvtest::XferLine line({.record = true});
    line.end(0).queueSend(a);
    line.end(0).queueSend(b);
    line.end(1).receiveDir = d.out.string();
    auto [sent, received] = line.run(kermitSend, kermitReceive);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(contents(d.out / "a.bin"), contents(a));
    EXPECT_EQ(contents(d.out / "b.txt"), contents(b));
    EXPECT_EQ(line.end(1).reports.starts.size(), 2u);
}

// A lost packet, in either direction, is resent after the waiting side's timeout.
TEST(Kermit, LostPacketsAreResentAfterATimeout) {
    for (int end : {0, 1}) {
        Dirs d;
        std::string source = d.file("x.bin", 2000, 9);
        orvtest::XferLine line;
        int packets = 0;
        line.end(end).filter = [&](uint64_t, uint8_t& byte) {
            // Swallow the whole third packet this end sends.
            if (byte == orv::xfer::kermit::kSoh) ++packets;
            return packets != 3;
        };
        line.end(0).queueSend(source);
        line.end(1).receiveDir = d.out.string();
        auto [sent, received] = line.run(kermitSend, kermitReceive);
        EXPECT_EQ(sent, 0) << "lost on end " << end;
        EXPECT_EQ(received, 0) << "lost on end " << end;
        EXPECT_EQ(contents(d.out / "x.bin"), contents(source)) << "lost on end " << end;
        EXPECT_GE(line.nowMs(), 10000u) << "the resend waits for the timeout";
    }
}

TEST(Kermit, FailuresEndBothSides) {
    Dirs d;
    {
        orvtest::XferLine line;
        line.end(0).queueSend((d.root / "missing").string());
        line.end(1).receiveDir = d.out.string();
        auto [sent, received] = line.run(kermitSend, kermitReceive);
        EXPECT_EQ(sent, 1);
        EXPECT_EQ(received, 1);  // the receiver runs out of attempts on silence
        EXPECT_TRUE(line.end(0).reports.hasMessage("Cannot open file " + (d.root / "missing").string()));
    }
    {
        orvtest::XferLine line;
        line.end(0).queueSend(d.file("y.bin", 100, 1));
        line.end(1).receiveDir = (d.root / "no-such-dir").string();
        auto [sent, received] = line.run(kermitSend, kermitReceive);
        EXPECT_EQ(received, 1);
        EXPECT_EQ(sent, 1);
        ASSERT_FALSE(line.end(1).reports.messages.empty());
        EXPECT_EQ(line.end(1).reports.messages.back().rfind("Cannot create ", 0), 0u);
    }
    {
        // An error packet from the other side is shown and ends the exchange.
        orvtest::XferLine line;
        auto errorSender = [](const orv::xfer::XferServices& s) {
            using namespace orv::xfer::kermit;
            sendPacket(s, buildPacket(Params{}, 0, 'E', "disk full"));
            return 0;
        };
        line.end(1).receiveDir = d.out.string();
        auto [ignored, received] = line.run(errorSender, kermitReceive);
        EXPECT_EQ(received, 1);
        EXPECT_TRUE(line.end(1).reports.hasMessage("Aborting:\ndisk full\n"));
    }
}

TEST(Kermit, CancelAbortsQuickly) {
    Dirs d;
    orvtest::XferLine line;
    line.end(0).queueSend(d.file("big.bin", 200000, 3));
    line.end(1).receiveDir = d.out.string();
    line.end(1).onProgress = [&](uint32_t done) {
        if (done > 20000) line.cancel(1);
    };
    auto [sent, received] = line.run(kermitSend, kermitReceive);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(sent, 1);
    EXPECT_FALSE(line.gaveUp());
}

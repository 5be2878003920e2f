// The line harness itself: the virtual clock, pacing, faults and cancel behave as its
// header promises, since every protocol test leans on them.
#include "support/xfer_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvtest {
namespace {

using orv::xfer::XferServices;

int sendText(const XferServices& s, const std::vector<uint8_t>& data) {
    return s.line.sendBytes(s.line.context, data.data(), static_cast<int>(data.size()));
}

std::vector<uint8_t> counting(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

// Reads until a quiet second; returns what came.
std::vector<uint8_t> readAll(const XferServices& s) {
    std::vector<uint8_t> got;
    for (int b; (b = s.line.readByte(s.line.context, 1000)) >= 0;) got.push_back(static_cast<uint8_t>(b));
    return got;
}

TEST(XferLine, LongTimeoutsCostNoRealTimeAndTheClockOnlyMovesWhenBothWait) {
    XferLine line;
    uint32_t before = 0, after = 0;
    int timeoutResult = 0;
    line.run(
        [&](const XferServices& s) {
            before = s.line.ticks(s.line.context);
            timeoutResult = s.line.readByte(s.line.context, 10000);  // nobody sends: a full timeout
            after = s.line.ticks(s.line.context);
            return 0;
        },
        [&](const XferServices& s) {
            s.line.sleepMs(s.line.context, 60000);
            return 0;
        });
    EXPECT_EQ(timeoutResult, -1);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(after, 10000u);
    EXPECT_EQ(line.nowMs(), 60000u);
}

TEST(XferLine, BytesArriveInOrderAndAnswersFlowBack) {
    XferLine line({.record = true});
    std::vector<uint8_t> data = counting(5000), got;
    int answer = -1;
    line.run(
        [&](const XferServices& s) {
            sendText(s, data);
            answer = s.line.readByte(s.line.context, 5000);
            return 0;
        },
        [&](const XferServices& s) {
            got = readAll(s);
            s.line.sendByte(s.line.context, 0x06);
            return 0;
        });
    EXPECT_EQ(got, data);
    EXPECT_EQ(answer, 0x06);
    EXPECT_EQ(line.end(0).wire(), data);
    EXPECT_EQ(line.end(1).bytesReceived(), 5000u);
    EXPECT_EQ(line.end(0).bytesReceived(), 1u);
}

// 9600 bits per second at 10 bits a byte: 960 bytes a second, and a drain waits for the
// last to leave; sendByte holds the sender back once 1024 wait.
TEST(XferLine, PacedLineTakesItsTimeAndLimitsTheQueue) {
    XferLine line({.bitsPerSecond = 9600});
    uint32_t drained = 0;
    std::vector<uint8_t> got;
    line.run(
        [&](const XferServices& s) {
            sendText(s, counting(4800));
            s.line.drain(s.line.context);
            drained = s.line.ticks(s.line.context);
            return 0;
        },
        [&](const XferServices& s) {
            s.line.sleepMs(s.line.context, 6000);
            got = readAll(s);
            return 0;
        });
    EXPECT_EQ(drained, 5000u);
    EXPECT_EQ(got, counting(4800));
}

TEST(XferLine, FlushesDiscardQueuedBytes) {
    XferLine line({.bitsPerSecond = 9600});
    int waitingBefore = -1, waitingAfter = -1;
    std::vector<uint8_t> got;
    line.run(
        [&](const XferServices& s) {
            sendText(s, counting(960));
            s.line.sleepMs(s.line.context, 500);  // about half has left
            s.line.flushTransmit(s.line.context);
            s.line.drain(s.line.context);
            return 0;
        },
        [&](const XferServices& s) {
            s.line.sleepMs(s.line.context, 2000);
            waitingBefore = s.line.inputWaiting(s.line.context);
            s.line.flushReceive(s.line.context);
            waitingAfter = s.line.inputWaiting(s.line.context);
            got = readAll(s);
            return 0;
        });
    EXPECT_EQ(waitingBefore, 1);
    EXPECT_EQ(waitingAfter, 0);
    EXPECT_TRUE(got.empty());
}

struct FaultCase {
    const char* name;
    LineOptions options;
    bool drops, flips, duplicates, bursts;
};

TEST(XferLine, FaultsFollowTheirRatesAndTheSeed) {
    const FaultCase cases[] = {
        {"drop", {.seed = 3, .dropRate = 0.01}, true, false, false, false},
        {"flip", {.seed = 3, .flipRate = 0.01}, false, true, false, false},
        {"duplicate", {.seed = 3, .duplicateRate = 0.01}, false, false, true, false},
        {"burst", {.seed = 3, .burstRate = 0.001}, false, false, false, true},
    };
    std::vector<uint8_t> data = counting(100000);
    for (const FaultCase& c : cases) {
        std::vector<uint8_t> runs[2];
        LineFaults faults[2];
        for (int repeat = 0; repeat < 2; ++repeat) {
            XferLine line(c.options);
            line.run([&](const XferServices& s) { return sendText(s, data); },
                     [&](const XferServices& s) {
                         runs[repeat] = readAll(s);
                         return 0;
                     });
            faults[repeat] = line.end(0).faults();
        }
        const LineFaults& f = faults[0];
        EXPECT_EQ(runs[0], runs[1]) << c.name << ": the same seed gives the same line";
        EXPECT_EQ(f.sent, data.size()) << c.name;
        EXPECT_EQ(f.dropped > 500 && f.dropped < 1500, c.drops) << c.name << " " << f.dropped;
        EXPECT_EQ(f.flipped > 500 && f.flipped < 1500, c.flips) << c.name << " " << f.flipped;
        EXPECT_EQ(f.duplicated > 500 && f.duplicated < 1500, c.duplicates) << c.name;
        EXPECT_EQ(f.bursts > 50 && f.bursts < 150, c.bursts) << c.name << " " << f.bursts;
        if (c.bursts) {
            EXPECT_GE(f.garbled, f.bursts * 8) << c.name;
        }
        EXPECT_EQ(runs[0].size(), data.size() - f.dropped + f.duplicated) << c.name;
        EXPECT_NE(runs[0], data) << c.name;
    }
}

TEST(XferLine, FilterDropsAndChangesChosenBytes) {
    XferLine line;
    line.end(0).filter = [](uint64_t index, uint8_t& byte) {
        if (index == 1) byte = 'X';
        return index != 3;
    };
    std::vector<uint8_t> got;
    line.run(
        [&](const XferServices& s) {
            return sendText(s, {'a', 'b', 'c', 'd', 'e'});
        },
        [&](const XferServices& s) {
            got = readAll(s);
            return 0;
        });
    EXPECT_EQ(got, (std::vector<uint8_t>{'a', 'X', 'c', 'e'}));
    EXPECT_EQ(line.end(0).faults().filtered, 2u);
}

TEST(XferLine, CancelEndsWaitsAndTheGuardStopsEndlessLoops) {
    XferLine line({.giveUpMs = 100000});
    line.cancelAt(1, 2500);
    int readResult = 0;
    uint32_t cancelSeen = 0, guardSeen = 0;
    line.run(
        [&](const XferServices& s) {
            while (!s.line.cancelled(s.line.context)) s.line.readByte(s.line.context, 1000);  // never gives up itself
            guardSeen = s.line.ticks(s.line.context);
            return 1;
        },
        [&](const XferServices& s) {
            readResult = s.line.readByte(s.line.context, 10000);
            cancelSeen = s.line.ticks(s.line.context);
            return 0;
        });
    EXPECT_EQ(readResult, -1);
    EXPECT_EQ(cancelSeen, 2500u);
    EXPECT_EQ(guardSeen, 100000u);
    EXPECT_TRUE(line.gaveUp());
}

TEST(XferLine, ReportsAndDefaultNames) {
    XferLine line;
    line.end(0).queueSend("/tmp/a.bin", "A.BIN");
    line.end(1).receiveDir = "/nonexistent-dir";
    // Each end runs on its own thread: each has its own name buffers.
    char src[orv::xfer::kNameBufferSize], dst[orv::xfer::kNameBufferSize];
    char rsrc[orv::xfer::kNameBufferSize], rdst[orv::xfer::kNameBufferSize];
    std::string firstSource, firstDest, secondSource, madeSource, madeDest, namedDest;
    line.run(
        [&](const XferServices& s) {
            s.reports.fileStartsSend(s.reports.context, src, dst);
            firstSource = src;
            firstDest = dst;
            s.reports.fileStartsSend(s.reports.context, src, dst);
            secondSource = src;
            s.reports.message(s.reports.context, "Timeout");
            s.reports.fileDone(s.reports.context);
            return 0;
        },
        [&](const XferServices& s) {
            rsrc[0] = 0;
            s.reports.fileStartsReceive(s.reports.context, rsrc, rdst);
            madeSource = rsrc;
            madeDest = rdst;
            char named[orv::xfer::kNameBufferSize] = "dir/REPORT.TXT";
            s.reports.fileStartsReceive(s.reports.context, named, rdst);
            namedDest = rdst;
            s.reports.progress(s.reports.context, 1024, 1024);
            return 0;
        });
    EXPECT_EQ(firstSource, "/tmp/a.bin");
    EXPECT_EQ(firstDest, "A.BIN");
    EXPECT_EQ(secondSource, "");
    EXPECT_EQ(madeSource, "UNTITLED.000");
    EXPECT_EQ(madeDest, "/nonexistent-dir/UNTITLED.000");
    EXPECT_EQ(namedDest, "/nonexistent-dir/REPORT.TXT");
    EXPECT_TRUE(line.end(0).reports.hasMessage("Timeout"));
    EXPECT_EQ(line.end(0).reports.filesDone, 1);
    EXPECT_EQ(line.end(1).reports.lastProgress, 1024u);
    EXPECT_EQ(line.end(1).reports.starts.size(), 2u);
}

}  // namespace
}  // namespace orvtest

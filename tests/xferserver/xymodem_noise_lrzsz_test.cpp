// Our XMODEM-family routines against lrzsz through a relay that damages the line both
// ways (drop, flip, duplicate, each a third of the rate), with a seed: our receivers
// against sx and sb, our senders against rx and rb. Every file arrives whole or the
// transfer fails; with a CRC a damaged file is never reported done. The checksum
// variant's accepted damage is counted and printed, not failed on.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "protocols/xymodem.h"
#include "support/fd_relay.h"
#include "support/fd_xfer.h"
#include "support/read_file.h"
#include "xferserver/xfer_files.h"

namespace orv::xfer {
namespace {

using namespace orvtest;

// Our end of a line to the peer through a relay that drops, flips and duplicates bytes,
// a third of rate each, seeded; the relay takes the peer's socket over.
std::unique_ptr<FdRelay> noisyLineTo(Peer& peer, double rate, uint64_t seed, FdLine& line) {
    int ours[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ours) != 0) return nullptr;
    RelayOptions faults;
    faults.seed = seed;
    faults.dropRate = faults.flipRate = faults.duplicateRate = rate / 3;
    auto relay = std::make_unique<FdRelay>(peer.ourFd, ours[1], faults);
    peer.ourFd = -1;
    line.readFd = line.writeFd = ours[0];
    return relay;
}

// One run's file: random bytes in a source directory of their own, and an empty
// destination directory.
struct NoisyFile {
    std::string src = makeTempDir("xy-noisy-src"), dst = makeTempDir("xy-noisy-dst"), original;
    NoisyFile(size_t size, uint64_t seed) : original(randomBytes(size, seed)) {
        writeFileBytes(src + "/noisy.bin", original);
    }
    // Whether the file arrived: whole in a batch, up to the padding of its last block otherwise.
    bool arrived(bool batch) const {
        std::string got = readFile(dst + "/noisy.bin");
        return batch ? got == original : equalUpToPadding(original, got);
    }
};

// What the runs at one rate ended in. done: the side that decides took the file as
// done; ours: our routine reported success.
struct NoiseTally {
    int whole = 0, failed = 0, damagedDone = 0;
    uint64_t faultsMet = 0;
    void add(bool done, bool intact, bool ours, const RelayCounts& counts) {
        faultsMet += counts.faults[0] + counts.faults[1];
        if (done && !intact) ++damagedDone;
        else if (done && ours) ++whole;
        else ++failed;
    }
    void report(const char* name, double rate) const {
        EXPECT_GT(faultsMet, 0u) << name << " rate " << rate << ": the line was not noisy";
        std::printf("[ lrzsz noise ] %-18s rate %g: %d whole, %d failed cleanly, %d damaged accepted (%llu faults)\n",
                    name, rate, whole, failed, damagedDone, static_cast<unsigned long long>(faultsMet));
    }
};

struct Variant {
    const char* name;
    int (*receive)(const XferServices&);
    std::vector<std::string> peer;  // the file name is appended
    bool batch, crc;
};

std::string xmodemDest;

// Each variant at each rate is a test of its own; the seeds of one rate share a tally.
struct ReceiveCase {
    const char* id;
    Variant variant;
    double rate;
};

std::vector<ReceiveCase> receiveCases() {
    const std::pair<const char*, Variant> variants[] = {
        {"xmodem_from_sx", {"XModem from sx", xmodemReceive, {"sx", "-q", "-t", "10"}, false, false}},
        {"xmodem_crc_from_sx", {"XModem CRC from sx", xmodemCrcReceive, {"sx", "-q", "-t", "10"}, false, true}},
        {"xmodem_1k_from_sx", {"XModem 1K from sx", xmodem1kReceive, {"sx", "-q", "-k", "-t", "10"}, false, true}},
        {"ymodem_from_sb", {"YModem from sb", ymodemReceive, {"sb", "-q", "-t", "10"}, true, true}},
    };
    std::vector<ReceiveCase> cases;
    for (const auto& [id, v] : variants)
        for (double rate : {1e-4, 1e-3}) cases.push_back({id, v, rate});
    return cases;
}

template <typename C>
std::string noiseCaseName(const ::testing::TestParamInfo<C>& info) {
    return std::string(info.param.id) + (info.param.rate < 5e-4 ? "_1e4" : "_1e3");
}

void PrintTo(const ReceiveCase& c, std::ostream* os) { *os << c.variant.name << " rate " << c.rate; }

class XymodemLrzszNoiseReceive : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(XymodemLrzszNoiseReceive, WholeOrCleanFailure) {
    const Variant& v = GetParam().variant;
    double rate = GetParam().rate;
    NoiseTally tally;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        NoisyFile file(rate > 5e-4 ? 8000 : 30000, seed * 7);
        std::vector<std::string> argv = v.peer;
        argv.push_back("noisy.bin");
        Peer peer = spawnPeer(argv, file.src, file.dst + ".log");
        ASSERT_GE(peer.pid, 0);
        FdLine line;
        std::unique_ptr<FdRelay> relay = noisyLineTo(peer, rate, seed, line);
        ASSERT_TRUE(relay);
        line.timeoutDivisor = 10;  // as the peer's -t 10
        line.receiveDir = file.dst;
        XferServices services = line.services();
        xmodemDest = file.dst + "/noisy.bin";
        if (!v.batch)
            services.reports.fileStartsReceive = [](void*, char*, char* dest) {
                std::snprintf(dest, kNameBufferSize, "%s", xmodemDest.c_str());
            };
        int result = v.receive(services);
        close(line.readFd);
        waitPeer(peer, 20000);
        relay->stop();
        bool intact = file.arrived(v.batch);
        tally.add(result == 0, intact, true, relay->counts());
        if (v.crc) {
            EXPECT_FALSE(result == 0 && !intact)
                << v.name << " rate " << rate << " seed " << seed << ": a damaged file reported done";
        }
    }
    tally.report(v.name, rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, XymodemLrzszNoiseReceive, ::testing::ValuesIn(receiveCases()),
                         noiseCaseName<ReceiveCase>);

// The other direction: our sender, lrzsz receiving. The receiver decides what is kept:
// its exit status says whether it took the file as done. rx and rb wait a fixed 5 s for
// a block and answer a bad one after 1 s of quiet, whatever -t says, so our timeouts are
// shortened less here and the files are smaller.
struct SendVariant {
    const char* name;
    int (*send)(const XferServices&);
    std::vector<std::string> peer;  // rx: the file name is appended
    bool batch, crc;
};

// One variant at one rate (each a test of its own: rx's fixed waits make them long).
void sendThroughNoise(const SendVariant& v, double rate) {
    NoiseTally tally;
    for (uint64_t seed = 1; seed <= 3; ++seed) {
        NoisyFile file(rate > 5e-4 ? 3000 : 20000, seed * 11);
        std::vector<std::string> argv = v.peer;
        if (!v.batch) argv.push_back("noisy.bin");
        Peer peer = spawnPeer(argv, file.dst, file.dst + ".log");
        ASSERT_GE(peer.pid, 0);
        FdLine line;
        std::unique_ptr<FdRelay> relay = noisyLineTo(peer, rate, seed, line);
        ASSERT_TRUE(relay);
        line.timeoutDivisor = 3;  // 2 s for an answer: past rx's 1 s of quiet before its NAK
        line.sendQueue.push_back(file.src + "/noisy.bin");
        XferServices services = line.services();
        int result = v.send(services);
        if (result != 0) {
            // As the frame does after a failed routine: the receiver stops at once.
            for (int i = 0; i < 10; ++i) services.line.sendByte(services.line.context, 0x18);
            services.line.drain(services.line.context);
        }
        int status = waitPeer(peer, 20000);
        close(line.readFd);
        relay->stop();
        bool intact = file.arrived(v.batch);
        bool peerDone = status == 0;
        tally.add(peerDone, intact, result == 0, relay->counts());
        if (v.crc) {
            EXPECT_FALSE(peerDone && !intact)
                << v.name << " rate " << rate << " seed " << seed << ": a damaged file reported done";
        }
    }
    tally.report(v.name, rate);
}

struct SendCase {
    const char* id;
    SendVariant variant;
    double rate;
};

std::vector<SendCase> sendCases() {
    const std::pair<const char*, SendVariant> variants[] = {
        {"xmodem_to_rx", {"XModem to rx", xmodemSend, {"rx", "-q", "-t", "10"}, false, false}},
        {"xmodem_crc_to_rx", {"XModem CRC to rx", xmodemCrcSend, {"rx", "-q", "-c", "-t", "10"}, false, true}},
        {"xmodem_1k_to_rx", {"XModem 1K to rx", xmodem1kSend, {"rx", "-q", "-c", "-t", "10"}, false, true}},
        {"ymodem_to_rb", {"YModem to rb", ymodemSend, {"rb", "-q", "-t", "10"}, true, true}},
    };
    std::vector<SendCase> cases;
    for (const auto& [id, v] : variants)
        for (double rate : {1e-4, 1e-3}) cases.push_back({id, v, rate});
    return cases;
}

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.variant.name << " rate " << c.rate; }

class XymodemLrzszNoiseSend : public ::testing::TestWithParam<SendCase> {};

TEST_P(XymodemLrzszNoiseSend, WholeOrCleanFailure) { sendThroughNoise(GetParam().variant, GetParam().rate); }

INSTANTIATE_TEST_SUITE_P(Rates, XymodemLrzszNoiseSend, ::testing::ValuesIn(sendCases()), noiseCaseName<SendCase>);

}  // namespace
}  // namespace orv::xfer

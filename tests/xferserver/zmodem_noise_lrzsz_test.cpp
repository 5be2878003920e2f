// Our ZMODEM engines against sz and rz through a relay that damages the line both ways:
// each file arrives identical, or the transfer fails and our side reports it failed.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>
#include <string>

#include "protocols/zmodem.h"
#include "support/fd_relay.h"
#include "support/fd_xfer.h"
#include "support/read_file.h"
#include "support/xfer_data.h"

using namespace orvtest;

namespace {

struct NoiseCase {
    const char* name;
    bool download;  // sz to us; else us to rz
    RelayOptions faults;
};

void PrintTo(const NoiseCase& c, std::ostream* os) { *os << c.name; }

class ZmodemLrzszNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(ZmodemLrzszNoise, TheFileArrivesWholeOrTheTransferFails) {
    const NoiseCase& c = GetParam();
    std::string src = makeTempDir("noisy-src"), dst = makeTempDir("noisy-dst");
    // The rarer the faults, the longer the file, so that each case meets a few dozen.
    const size_t size =
        c.faults.flipRate + c.faults.dropRate + c.faults.duplicateRate + c.faults.burstRate > 5e-4 ? 12000 : 60000;
    std::vector<TestFile> files = {{"noisy.bin", "noisy.bin", seededBytes(size, c.faults.seed)}};
    writeFileBytes(src + "/noisy.bin", files[0].bytes);
    Peer peer = c.download ? spawnPeer({"sz", "-q", "-t", "10", "noisy.bin"}, src, dst + ".log")
                           : spawnPeer({"rz", "-q", "-t", "10"}, dst, dst + ".log");
    ASSERT_GE(peer.pid, 0);
    int ours[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ours), 0);
    // Small socket buffers, so that what is in flight stays near what a serial port holds.
    for (int fd : {ours[0], ours[1], peer.ourFd}) {
        int size = 4096;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    RelayOptions faults = c.faults;
    auto relay = std::make_unique<FdRelay>(peer.ourFd, ours[1], faults);
    peer.ourFd = -1;  // the relay owns it now
    FdLine line;
    line.readFd = line.writeFd = ours[0];
    line.timeoutDivisor = 10;  // as the peer's -t 10: one second where ten are asked for
    line.receiveDir = dst;
    if (!c.download) line.sendQueue.push_back(src + "/noisy.bin");
    orv::xfer::XferServices services = line.services();
    int result = c.download ? orv::xfer::zmodemReceive(services) : orv::xfer::zmodemSend(services);
    close(ours[0]);
    int peerStatus = waitPeer(peer, 30000);
    relay->stop();
    RelayCounts counts = relay->counts();
    bool whole = readFile(dst + "/noisy.bin") == files[0].bytes;
    if (c.download) {
        EXPECT_LE(line.filesDone, whole ? 1 : 0) << "a damaged file was reported done";
    } else {
        EXPECT_TRUE(whole || peerStatus != 0) << "rz kept a damaged file and ended well";
    }
    EXPECT_GT(counts.faults[0] + counts.faults[1], 0u);
    std::printf("[ lrzsz noise %s ] %s, ours %d, peer %d, %llu faults in %llu bytes, %d ZRPOS met by our sender\n",
                c.name, whole ? "whole" : "not whole", result, peerStatus,
                static_cast<unsigned long long>(counts.faults[0] + counts.faults[1]),
                static_cast<unsigned long long>(counts.passed[0] + counts.passed[1]), line.resends);
}

RelayOptions mixed(double rate, uint64_t seed) {
    RelayOptions o;
    o.seed = seed;
    o.dropRate = o.flipRate = o.duplicateRate = o.burstRate = rate / 4;
    return o;
}

RelayOptions only(double RelayOptions::*kind, double rate, uint64_t seed) {
    RelayOptions o;
    o.seed = seed;
    o.*kind = rate;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZmodemLrzszNoise,
    ::testing::Values(NoiseCase{"from_sz_mixed_1e4", true, mixed(1e-4, 1)},
                      NoiseCase{"from_sz_mixed_1e3", true, mixed(1e-3, 2)},
                      NoiseCase{"from_sz_flip_1e3", true, only(&RelayOptions::flipRate, 1e-3, 3)},
                      NoiseCase{"from_sz_drop_1e3", true, only(&RelayOptions::dropRate, 1e-3, 4)},
                      NoiseCase{"from_sz_garble_1e3", true, only(&RelayOptions::burstRate, 1e-3, 5)},
                      NoiseCase{"from_sz_duplicate_1e3", true, only(&RelayOptions::duplicateRate, 1e-3, 6)},
                      NoiseCase{"to_rz_mixed_1e4", false, mixed(1e-4, 7)},
                      NoiseCase{"to_rz_mixed_1e3", false, mixed(1e-3, 8)},
                      NoiseCase{"to_rz_flip_1e3", false, only(&RelayOptions::flipRate, 1e-3, 9)},
                      NoiseCase{"to_rz_drop_1e3", false, only(&RelayOptions::dropRate, 1e-3, 10)},
                      NoiseCase{"to_rz_garble_1e3", false, only(&RelayOptions::burstRate, 1e-3, 11)},
                      NoiseCase{"to_rz_duplicate_1e3", false, only(&RelayOptions::duplicateRate, 1e-3, 12)}),
    [](const ::testing::TestParamInfo<NoiseCase>& info) { return std::string(info.param.name); });

}  // namespace

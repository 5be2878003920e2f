// Kermit and B+ over the paced relay (115200 bits/s, 10 bits a byte), each against its
// reference in the same run, every received file checked:
//   Kermit: ours sending to C-Kermit, and C-Kermit sending to C-Kermit, the receiving
//           C-Kermit held to 80-byte packets and a window of 1 throughout, the sending
//           C-Kermit to packets as long as ours. C-Kermit runs
//           twice: with its own defaults (it leaves most control characters bare) and
//           with ours (every control character of both halves prefixed), both with the
//           3-character CRC check ours and C-Kermit agree on, so the ratio is shown
//           against both;
//   B+:     ours downloading from the test host with send-ahead, against the limit the
//           host's quoted bytes leave.
// The relay hands each byte on once the line has carried it, not ahead of that.
// Efficiency is payload bytes / (elapsed seconds x 11520 bytes/s). The cases run at the
// same time (one relay thread each), so a slow moment of the machine hits all of them.
//
//   orv_transfer_bench [--size BYTES] [--serial]
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "protocols/bplus.h"
#include "protocols/kermit.h"
#include "support/bplus_host.h"
#include "support/fd_relay.h"
#include "support/fd_xfer.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kBitsPerSecond = 115200;
constexpr double kBytesPerSecond = kBitsPerSecond / 10.0;
constexpr int kPeerWaitMs = 30 * 60 * 1000;

double nowSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

orvtest::RelayOptions paced() {
    orvtest::RelayOptions o;
    o.bitsPerSecond = kBitsPerSecond;
    // A byte reaches the far end only once the line has carried it: with Kermit's stop
    // and wait, each packet's turnaround then costs the line time it would.
    o.deliverAtLineTime = true;
    return o;
}

// C-Kermit on a terminal of its own (it insists on one), through socat.
orvtest::Peer ckermit(const std::string& dir, const std::string& init, const std::string& action) {
    std::string exec = "EXEC:kermit -Y -y " + init + " -i " + action + ",pty,raw,echo=0,setsid,ctty";
    return orvtest::spawnPeer({"socat", "-", exec}, dir, dir + "/../" + fs::path(dir).filename().string() + ".err");
}

struct Result {
    const char* name = "";
    double seconds = 0;
    uint64_t payload = 0;
    bool ok = false;
    std::string note;
    double efficiency() const { return seconds > 0 ? payload / (seconds * kBytesPerSecond) : 0; }
};

struct Setup {
    fs::path root;
    std::string data;
    std::string receiverInit;  // C-Kermit receiving: 80-byte packets, window 1
    std::string senderInit;
    std::string matchedReceiverInit, matchedSenderInit;  // the same with our prefixing and check
};

// Ours sends to a C-Kermit receiver.
Result oursToCKermit(const Setup& s) {
    Result r;
    r.name = "Kermit ours -> C-Kermit";
    r.payload = s.data.size();
    fs::path dir = s.root / "ours-to-ck";
    fs::create_directories(dir);
    orvtest::Peer peer = ckermit(dir.string(), s.receiverInit, "-r");
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    orvtest::FdRelay relay(pair[1], dup(peer.ourFd), paced());
    orvtest::FdLine line;
    line.readFd = line.writeFd = pair[0];
    line.speed = 57600;  // the table's speed field is 16 bits: the nearest standard rate it holds
    line.sendQueue.push_back((s.root / "bench.bin").string());
    double start = nowSeconds();
    int result = orv::xfer::kermitSend(line.services());
    int status = orvtest::waitPeer(peer, kPeerWaitMs);
    r.seconds = nowSeconds() - start;
    relay.stop();
    close(pair[0]);
    r.ok = result == 0 && status == 0 && contents(dir / "bench.bin") == s.data;
    if (!r.ok) r.note = "routine " + std::to_string(result) + ", C-Kermit " + std::to_string(status);
    return r;
}

// C-Kermit sends to C-Kermit, the reference, both with the given init files.
Result ckermitToCKermit(const Setup& s, const char* name, const std::string& tag, const std::string& receiverInit,
                        const std::string& senderInit) {
    Result r;
    r.name = name;
    r.payload = s.data.size();
    fs::path sendDir = s.root / (tag + "-send"), receiveDir = s.root / (tag + "-receive");
    fs::create_directories(sendDir);
    fs::create_directories(receiveDir);
    fs::copy_file(s.root / "bench.bin", sendDir / "bench.bin");
    orvtest::Peer receiver = ckermit(receiveDir.string(), receiverInit, "-r");
    double start = nowSeconds();
    orvtest::Peer sender = ckermit(sendDir.string(), senderInit, "-s bench.bin");
    orvtest::FdRelay relay(dup(sender.ourFd), dup(receiver.ourFd), paced());
    int received = orvtest::waitPeer(receiver, kPeerWaitMs);
    r.seconds = nowSeconds() - start;
    int sent = orvtest::waitPeer(sender, 10000);
    relay.stop();
    r.ok = received == 0 && contents(receiveDir / "bench.bin") == s.data;
    if (!r.ok) r.note = "C-Kermit receiver " + std::to_string(received) + ", sender " + std::to_string(sent);
    return r;
}

// Ours downloads from the B+ test host. The limit is what the host's quoted packets
// leave of the line: payload / bytes the host sent.
Result bplusDownload(const Setup& s, double& limit, std::string& detail) {
    Result r;
    r.name = "B+ ours <- host";
    r.payload = s.data.size();
    fs::path dir = s.root / "bplus";
    fs::create_directories(dir);
    int hostPair[2], ourPair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, hostPair);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ourPair);
    orvtest::FdRelay relay(hostPair[1], ourPair[1], paced());
    orvtest::BPlusHost host;
    host.file = s.data;
    host.fileName = "BENCH.BIN";
    host.window = 5;  // the most send-ahead a host offers; the terminal may take fewer
    host.blocks = 8;  // likewise 1024-byte blocks
    orvtest::FdLine hostLine;
    hostLine.readFd = hostLine.writeFd = hostPair[0];
    int hostResult = -1;
    orvtest::FdLine line;
    line.readFd = line.writeFd = ourPair[0];
    line.receiveDir = dir.string();
    double start = nowSeconds();
    std::thread hostThread([&] { hostResult = host(hostLine.services()); });
    int result = orv::xfer::bplusTransfer(line.services());
    r.seconds = nowSeconds() - start;
    hostThread.join();
    orvtest::RelayCounts counts = relay.counts();
    relay.stop();
    close(hostPair[0]);
    close(ourPair[0]);
    r.ok = result == 0 && hostResult == 0 && host.completed && contents(dir / "BENCH.BIN") == s.data;
    if (!r.ok) r.note = "routine " + std::to_string(result) + ", host " + std::to_string(hostResult);
    limit = counts.passed[0] ? static_cast<double>(r.payload) / counts.passed[0] : 0;
    detail = "host sent " + std::to_string(counts.passed[0]) + " bytes, terminal " + std::to_string(counts.passed[1]) +
             ", host resends " + std::to_string(host.resends) + ", blocks of " + std::to_string(host.blocks * 128) +
             " bytes";
    return r;
}

void print(const Result& r) {
    std::printf("%-32s %8.2f s  efficiency %6.2f %%  %s%s\n", r.name, r.seconds, 100 * r.efficiency(),
                r.ok ? "file checked" : "FAILED: ", r.note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    size_t size = 1u << 20;
    bool serial = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size") && i + 1 < argc) {
            size = std::strtoul(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--serial")) {
            serial = true;
        } else {
            std::fprintf(stderr, "usage: orv_transfer_bench [--size BYTES] [--serial]\n");
            return 2;
        }
    }
    Setup s;
    s.root = orvtest::makeTempDir("transfer-bench");
    std::mt19937 rng(20261222);
    s.data.resize(size);
    for (char& c : s.data) c = static_cast<char>(rng());
    orvtest::writeFileBytes((s.root / "bench.bin").string(), s.data);
    s.receiverInit = (s.root / "receive.ksc").string();
    s.senderInit = (s.root / "send.ksc").string();
    // No streaming either: over a terminal it would be off anyway, and we do not stream.
    s.matchedReceiverInit = (s.root / "receive-matched.ksc").string();
    s.matchedSenderInit = (s.root / "send-matched.ksc").string();
    const std::string receive = "set receive packet-length 80\nset window 1\nset streaming off\n";
    // No courtesy pause before the first packet either: the transfer is what is measured.
    // Held to the packets ours sends to that receiver: ours fills to its MAXL (80) less
    // eight, LEN 77 or 78; C-Kermit's send packet-length 73 gives the same LEN (it takes
    // the receiver's 80 more loosely, up to LEN 83, a tenth more data a packet).
    const std::string send = "set window 1\nset streaming off\nset delay 0\nset send packet-length 73\n";
    // Our send-init offers the CRC check and C-Kermit takes it: the same check on both sides.
    const std::string ourSettings = "set prefixing all\nset block-check 3\n";
    std::ofstream(s.receiverInit) << receive;
    std::ofstream(s.senderInit) << send;
    std::ofstream(s.matchedReceiverInit) << receive << ourSettings;
    std::ofstream(s.matchedSenderInit) << send << ourSettings;

    std::printf("%zu bytes of random data, relay paced at %u bits/s (%.0f bytes/s), %s\n", size, kBitsPerSecond,
                kBytesPerSecond, serial ? "one case at a time" : "cases at the same time");
    Result ours, theirs, matched, bplus;
    double limit = 0;
    std::string detail;
    std::vector<std::function<void()>> cases = {
        [&] { ours = oursToCKermit(s); },
        [&] { theirs = ckermitToCKermit(s, "Kermit C-Kermit -> C-Kermit", "ck", s.receiverInit, s.senderInit); },
        [&] {
            matched = ckermitToCKermit(s, "  the same, our prefixing+check", "ck-matched", s.matchedReceiverInit,
                                       s.matchedSenderInit);
        },
        [&] { bplus = bplusDownload(s, limit, detail); },
    };
    if (serial) {
        for (auto& c : cases) c();
    } else {
        std::vector<std::thread> running;
        for (auto& c : cases) running.emplace_back(c);
        for (std::thread& t : running) t.join();
    }
    auto ratio = [&](const Result& reference) {
        return reference.efficiency() > 0 ? ours.efficiency() / reference.efficiency() : 0.0;
    };
    print(ours);
    print(theirs);
    print(matched);
    std::printf(
        "Kermit ratio ours/C-Kermit: %.3f against its defaults, %.3f against our prefixing and check "
        "(goal: at least 1)\n",
        ratio(theirs), ratio(matched));
    print(bplus);
    std::printf("B+ limit after quoting %.2f %%, reached %.2f %% of it (%s)\n", 100 * limit,
                limit > 0 ? 100 * bplus.efficiency() / limit : 0.0, detail.c_str());
    fs::remove_all(s.root);
    return ours.ok && theirs.ok && matched.ok && bplus.ok ? 0 : 1;
}

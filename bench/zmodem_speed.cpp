// ZMODEM speed, side by side in one run: 20 MiB of random bytes over a socketpair with
// lrzsz on both ends, ours receiving from sz, ours sending to rz, and ours on both ends,
// with the CPU seconds per MiB of each side; then the same pairs through a relay paced
// at 115200 bits per second (10 bits a byte) on random data and on text, as a share of
// the payload ceiling. Every received file is compared with what was sent.
//   orvane_zmodem_speed PEER [MIB [PACED_KIB]]     (PEER: the orv_zmodem_peer program)
// ORV_DEFAULT_SOCKET_BUFFERS=1 leaves the socketpair's buffers at the system default.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fd_relay.h"
#include "support/fd_xfer.h"
#include "support/read_file.h"
#include "support/xfer_data.h"

extern char** environ;

namespace {

struct Side {
    std::vector<std::string> argv;
    std::string dir;
};

struct Result {
    bool ok = false;
    double seconds = 0;
    double senderCpu = 0, receiverCpu = 0;
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

pid_t spawnOn(const Side& side, int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, side.dir.c_str());
    std::vector<char*> args;
    for (const std::string& a : side.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec * 1e-6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec * 1e-6;
}

// One transfer: sender and receiver on the two ends of a socketpair, or of a paced relay.
Result run(const Side& sender, const Side& receiver, uint32_t pacedBps) {
    int line[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line);
    int far[2] = {-1, -1};
    if (!pacedBps && !getenv("ORV_DEFAULT_SOCKET_BUFFERS"))
        for (int fd : {line[0], line[1]}) {
            // The largest buffers the system allows (the kernel caps the request), the same for
            // every pair: a receiver that lets a millisecond's data gather must not find sz,
            // writing a kilobyte a call, stalled on the default buffer (about 90 KiB of such
            // writes, under a millisecond of sz here).
            int size = 4 << 20;
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    std::unique_ptr<orvtest::FdRelay> relay;
    if (pacedBps) {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, far);
        for (int fd : {line[0], line[1], far[0], far[1]}) {
            int size = 16384;  // a port's queue holds little; the pace is the relay's
            setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }
    double start = now();
    pid_t s = spawnOn(sender, line[0]);
    pid_t r = spawnOn(receiver, pacedBps ? far[0] : line[1]);
    close(line[0]);
    if (pacedBps) {
        close(far[0]);
        orvtest::RelayOptions options;
        options.bitsPerSecond = pacedBps;
        options.queueBytes = 16384;  // enough that the paced line never waits for the writer
        relay = std::make_unique<orvtest::FdRelay>(line[1], far[1], options);
    } else {
        close(line[1]);
    }
    Result result;
    int statusS = 0, statusR = 0;
    rusage us{}, ur{};
    wait4(s, &statusS, 0, &us);
    wait4(r, &statusR, 0, &ur);
    result.seconds = now() - start;
    if (relay) relay->stop();
    result.senderCpu = cpuOf(us);
    result.receiverCpu = cpuOf(ur);
    result.ok = WIFEXITED(statusS) && WEXITSTATUS(statusS) == 0 && WIFEXITED(statusR) && WEXITSTATUS(statusR) == 0;
    return result;
}

struct Pair {
    const char* name;
    bool oursSend, oursReceive;
};

const Pair kPairs[] = {
    {"lrzsz -> lrzsz", false, false},
    {"sz -> ours", false, true},
    {"ours -> rz", true, false},
    {"ours -> ours", true, true},
};

Result runPair(const Pair& p, const std::string& peer, const std::string& file, const std::string& bytes,
               uint32_t pacedBps, const std::string& tag) {
    std::string src = orvtest::makeTempDir("speed-src-" + tag), dst = orvtest::makeTempDir("speed-dst-" + tag);
    orvtest::writeFileBytes(src + "/" + file, bytes);
    Side sender{p.oursSend ? std::vector<std::string>{peer, "send", file} : std::vector<std::string>{"sz", "-q", file},
                src};
    Side receiver{
        p.oursReceive ? std::vector<std::string>{peer, "receive", dst} : std::vector<std::string>{"rz", "-q", "-y"},
        dst};
    Result r = run(sender, receiver, pacedBps);
    r.ok = r.ok && orvtest::readFile(dst + "/" + file) == bytes;
    std::remove((src + "/" + file).c_str());
    std::remove((dst + "/" + file).c_str());
    rmdir(src.c_str());
    rmdir(dst.c_str());
    return r;
}

// Bytes a second that raw data reaches through the paced relay, from first write to last
// read, with the port-sized buffers of the paced runs.
double rawThroughRelay(const std::string& bytes, uint32_t bps) {
    int a[2], b[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b);
    for (int fd : {a[0], a[1], b[0], b[1]}) {
        int size = 16384;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    orvtest::RelayOptions options;
    options.bitsPerSecond = bps;
    options.queueBytes = 16384;
    double start = now();
    orvtest::FdRelay relay(a[1], b[1], options);
    std::thread writer([&] {
        for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(a[0], bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
    char buffer[65536];
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(b[0], buffer, sizeof buffer);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    double seconds = now() - start;
    writer.join();
    relay.stop();
    close(a[0]);
    close(b[0]);
    return got / seconds;
}

// The share of the line the data itself can have with ZMODEM's framing: every link control
// (DLE, XON, XOFF, ZDLE, and DLE, XON, XOFF with the top bit) goes as two bytes, and each
// 1024-byte subpacket adds its end mark and CRC-32 (about six bytes). Headers left out.
double escapingLimit(const std::string& bytes) {
    size_t escapes = 0;
    for (unsigned char c : bytes)
        if ((c & 0x7F) == 0x10 || (c & 0x7F) == 0x11 || (c & 0x7F) == 0x13 || c == 0x18) ++escapes;
    double line = bytes.size() + escapes + 6.0 * ((bytes.size() + 1023) / 1024);
    return bytes.size() / line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PEER [MIB [PACED_KIB]]\n", argv[0]);
        return 2;
    }
    // The pairs run in their own directories: the peer program is named absolutely.
    char* resolved = realpath(argv[1], nullptr);
    const std::string peer = resolved ? resolved : argv[1];
    std::free(resolved);
    const int mib = argc > 2 ? std::atoi(argv[2]) : 20;
    const int pacedKib = argc > 3 ? std::atoi(argv[3]) : 1024;
    bool allOk = true;

    std::printf("ZMODEM over a socketpair, %d MiB of random bytes, the fastest of three runs each\n", mib);
    std::printf("%-16s %9s %9s %14s %14s\n", "pair", "seconds", "MB/s", "sender s/MiB", "receiver s/MiB");
    const std::string random = orvtest::seededBytes(static_cast<size_t>(mib) << 20, 42);
    Result fast[4];
    for (int i = 0; i < 4; ++i) {
        // The fastest of three runs: the others lost time to whatever else ran meanwhile.
        for (int round = 0; round < 3; ++round) {
            Result r = runPair(kPairs[i], peer, "random.bin", random, 0, "fast");
            if (round == 0 || !r.ok || (fast[i].ok && r.seconds < fast[i].seconds)) fast[i] = r;
            if (!r.ok) break;
        }
        allOk = allOk && fast[i].ok;
        std::printf("%-16s %9.3f %9.1f %14.4f %14.4f%s\n", kPairs[i].name, fast[i].seconds,
                    random.size() / fast[i].seconds / 1e6, fast[i].senderCpu / mib, fast[i].receiverCpu / mib,
                    fast[i].ok ? "" : "   FAILED");
    }
    auto rate = [&](const Result& r) { return random.size() / r.seconds; };
    std::printf(
        "ratios (goal): sz->ours %.2f x lrzsz (>= 1.0), ours->rz %.2f x lrzsz (>= 1.0), ours<->ours %.2f x lrzsz (>= "
        "2.0)\n",
        rate(fast[1]) / rate(fast[0]), rate(fast[2]) / rate(fast[0]), rate(fast[3]) / rate(fast[0]));
    std::printf("CPU per MiB, ours / lrzsz (<= 0.5): receiving %.2f, sending %.2f\n",
                fast[1].receiverCpu / fast[0].receiverCpu, fast[2].senderCpu / fast[0].senderCpu);

    const double ceiling = 115200.0 / 10;
    std::printf("\nZMODEM through a relay paced at 115200 bps, %d KiB, share of the payload ceiling (%.0f bytes/s)\n",
                pacedKib, ceiling);
    struct Data {
        const char* name;
        std::string bytes;
        double goal;
    } data[] = {{"random", orvtest::seededBytes(static_cast<size_t>(pacedKib) << 10, 43), 0.965},
                {"text", orvtest::seededText(static_cast<size_t>(pacedKib) << 10, 44), 0.988}};
    Result paced[2][4];
    std::vector<std::thread> runs;
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 4; ++i)
            runs.emplace_back([&, d, i] {
                paced[d][i] = runPair(kPairs[i], peer, std::string(data[d].name) + ".dat", data[d].bytes, 115200,
                                      std::string("paced-") + data[d].name + std::to_string(i));
            });
    // The relay alone, beside them: raw bytes through the same pacing, no protocol.
    double relayShare[2] = {0, 0};
    for (int d = 0; d < 2; ++d)
        runs.emplace_back([&, d] { relayShare[d] = rawThroughRelay(data[d].bytes, 115200) / ceiling; });
    for (std::thread& t : runs) t.join();
    std::printf("%-16s %14s %14s\n", "pair", "random", "text");
    std::printf("%-16s %13.2f%% %13.2f%%\n", "relay alone", 100 * relayShare[0], 100 * relayShare[1]);
    std::printf("%-16s %13.2f%% %13.2f%%\n", "escaping limit", 100 * escapingLimit(data[0].bytes),
                100 * escapingLimit(data[1].bytes));
    for (int i = 0; i < 4; ++i) {
        std::printf("%-16s", kPairs[i].name);
        for (int d = 0; d < 2; ++d) {
            const Result& r = paced[d][i];
            allOk = allOk && r.ok;
            std::printf(" %13.2f%%%s", 100.0 * data[d].bytes.size() / r.seconds / ceiling, r.ok ? "" : " FAILED");
        }
        std::printf("\n");
    }
    for (int d = 0; d < 2; ++d) {
        double lrzsz = data[d].bytes.size() / paced[d][0].seconds / ceiling;
        std::printf("%s: goal %.1f%%; ", data[d].name, 100 * data[d].goal);
        for (int i = 1; i < 4; ++i) {
            double share = data[d].bytes.size() / paced[d][i].seconds / ceiling;
            std::printf("%s %s%s", kPairs[i].name, share >= data[d].goal ? "meets it" : "below it",
                        share >= lrzsz ? ", not below lrzsz" : ", below lrzsz");
            std::printf(i < 3 ? "; " : "\n");
        }
    }
    std::printf("\n%s\n", allOk ? "every file arrived identical" : "SOME TRANSFERS FAILED");
    return allOk ? 0 : 1;
}

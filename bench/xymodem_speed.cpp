// XMODEM-1K and YMODEM speed, side by side in one run: the same random file with lrzsz on
// both ends, ours receiving from lrzsz's sender, and ours sending to lrzsz's receiver,
// over a socketpair at full speed and through a relay that paces each direction at
// 115200 bits per second (10 bits a byte). Prints the seconds, the ratio to the lrzsz
// pair, and on the paced line the efficiency (payload time at line speed / elapsed).
// Every received file is compared with the original (XMODEM up to its SUB padding).
//   orvane_xymodem_speed PEER [KIB [PACED_KIB]]    (PEER: the orv_xymodem_peer program)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/read_file.h"

extern char** environ;

namespace {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

pid_t spawnOn(const std::vector<std::string>& argv, const std::string& dir, int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Copies from one fd to another, releasing each chunk when a line of the given speed
// would have carried it; ends at end of input.
void pacedCopy(int from, int to, double bytesPerSecond) {
    std::vector<uint8_t> buffer(64);
    double lineFree = now();
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got <= 0) break;
        double release = std::max(now(), lineFree) + static_cast<double>(got) / bytesPerSecond;
        lineFree = release;
        for (double wait; (wait = release - now()) > 0;) usleep(static_cast<useconds_t>(wait * 1e6));
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put <= 0) return;
            done += put;
        }
    }
    shutdown(to, SHUT_WR);
}

struct Run {
    bool ok = false;
    double seconds = 0;
};

// Sender and receiver on the two ends of a socketpair, or of two joined by a paced relay.
Run runPair(const std::vector<std::string>& sender, const std::vector<std::string>& receiver, const std::string& dir,
            bool paced) {
    int a[2], b[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, a);
    int senderFd = a[0], receiverFd = a[1];
    std::thread up, down;
    if (paced) {
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, b);
        receiverFd = b[1];
        up = std::thread(pacedCopy, a[1], b[0], 11520.0);
        down = std::thread(pacedCopy, b[0], a[1], 11520.0);
    }
    double start = now();
    pid_t s = spawnOn(sender, dir, senderFd);
    pid_t r = spawnOn(receiver, dir, receiverFd);
    close(senderFd);
    close(receiverFd);
    int ss = -1, rs = -1;
    waitpid(s, &ss, 0);
    waitpid(r, &rs, 0);
    Run run;
    run.seconds = now() - start;
    run.ok = WIFEXITED(ss) && WEXITSTATUS(ss) == 0 && WIFEXITED(rs) && WEXITSTATUS(rs) == 0;
    if (paced) {
        shutdown(a[1], SHUT_RDWR);
        shutdown(b[0], SHUT_RDWR);
        up.join();
        down.join();
        close(a[1]);
        close(b[0]);
    }
    return run;
}

bool sameUpToPadding(const std::string& original, const std::string& got) {
    if (got.size() < original.size() || got.compare(0, original.size(), original) != 0) return false;
    return std::all_of(got.begin() + static_cast<long>(original.size()), got.end(), [](char c) { return c == 0x1a; });
}

void measure(const std::string& peer, size_t size, bool paced) {
    char pattern[] = "/tmp/orvxy-speed-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string data(size, '\0');
    std::mt19937_64 rng(42);
    for (char& c : data) c = static_cast<char>(rng());
    std::FILE* f = std::fopen((dir + "/in.bin").c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    mkdir((dir + "/rx").c_str(), 0700);
    struct Case {
        const char* name;
        std::vector<std::string> sender, receiver;
        bool ymodem;
    };
    std::string out = dir + "/out.bin";
    const Case cases[] = {
        {"XModem-1K lrzsz -> lrzsz", {"sx", "-q", "-k", "in.bin"}, {"rx", "-q", "-c", "out.bin"}, false},
        {"XModem-1K lrzsz -> ours ", {"sx", "-q", "-k", "in.bin"}, {peer, "receive", "2", out}, false},
        {"XModem-1K ours  -> lrzsz", {peer, "send", "2", "in.bin"}, {"rx", "-q", "-c", "out.bin"}, false},
        {"YModem    lrzsz -> lrzsz", {"sb", "-q", "in.bin"}, {"sh", "-c", "cd rx && exec rb -q"}, true},
        {"YModem    lrzsz -> ours ", {"sb", "-q", "in.bin"}, {peer, "receive", "3", dir + "/rx"}, true},
        {"YModem    ours  -> lrzsz", {peer, "send", "3", "in.bin"}, {"sh", "-c", "cd rx && exec rb -q"}, true},
    };
    std::printf("%s, %zu KiB:\n", paced ? "paced relay at 115200 bps" : "socketpair at full speed", size / 1024);
    double reference = 0;
    for (const Case& c : cases) {
        unlink(out.c_str());
        unlink((dir + "/rx/in.bin").c_str());
        Run run = runPair(c.sender, c.receiver, dir, paced);
        std::string got = orvtest::readFile(c.ymodem ? dir + "/rx/in.bin" : out);
        bool same = c.ymodem ? got == data : sameUpToPadding(data, got);
        if (c.sender[0] == "sx" && c.receiver[0] == "rx") reference = run.seconds;
        if (c.sender[0] == "sb" && c.receiver[0] == "sh") reference = run.seconds;
        std::printf("  %s  %7.3f s  x%.2f of lrzsz pair", c.name, run.seconds, run.seconds / reference);
        if (paced) std::printf("  efficiency %5.1f %%", 100.0 * static_cast<double>(size) * 10 / 115200 / run.seconds);
        std::printf("  %s\n", run.ok && same ? "ok" : "FAILED (exit status or file differs)");
    }
    std::string clean = "rm -rf '" + dir + "'";
    if (std::system(clean.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PEER [KIB [PACED_KIB]]\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);  // a side that ends first closes its socket under the relay
    setvbuf(stdout, nullptr, _IOLBF, 0);
    size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2048;
    size_t pacedKib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 256;
    char* peer = realpath(argv[1], nullptr);  // the runs start in a scratch directory
    if (!peer) {
        std::fprintf(stderr, "no peer program %s\n", argv[1]);
        return 2;
    }
    measure(peer, kib * 1024, false);
    measure(peer, pacedKib * 1024, true);
    free(peer);
    return 0;
}

#include "transfer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_names.h"

extern char** environ;

namespace orvbbs {
namespace {

// Back-pressure: a side is not read while the other lags this much, and the sockets'
// own buffers are kept small, so that little is queued for a caller who stops reading
// or cancels (a cancelled download must not go on scrolling past for a minute).
constexpr size_t kQueueLimit = 16 * 1024;
constexpr int kSocketBuffer = 32 * 1024;
constexpr int kCancelRun = 5;         // CANs in a row from a downloading caller
constexpr int kAfterCancelMs = 2000;  // then the program has this long to end

pid_t spawnOn(int fd, const std::string& dir, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = -1;
    int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return e == 0 ? pid : -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void limitBuffers(int fd) {
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer);
}

int64_t nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Counts CANs in a row across chunks; true once a run is long enough to be a cancel.
bool cancelSeen(const uint8_t* data, size_t n, int& run) {
    for (size_t i = 0; i < n; ++i) {
        run = data[i] == 0x18 ? run + 1 : 0;
        if (run >= kCancelRun) return true;
    }
    return false;
}

// Writes what the descriptor takes now, never blocking (the caller's socket is a blocking
// one: a blocked write would keep their cancel from being read); false when it is gone.
bool flush(int fd, std::vector<uint8_t>& queue) {
    while (!queue.empty()) {
        ssize_t w = send(fd, queue.data(), queue.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (w <= 0) return false;
        queue.erase(queue.begin(), queue.begin() + w);
    }
    return true;
}

// Relays until the program has closed its side and everything it wrote went out,
// or the caller hung up, or nothing moved for the idle limit (then false). When the
// caller of a download cancels (a run of CANs), what waits for them is dropped, the
// program's further output is thrown away, and a program that has not ended within
// kAfterCancelMs is given up on (false).
bool relay(Link& link, int program, bool download) {
    std::vector<uint8_t> toProgram(link.data.begin() + static_cast<long>(link.taken), link.data.end());
    link.data.clear();
    link.taken = 0;
    std::vector<uint8_t> toCaller;
    bool programOpen = true;
    int canRun = 0;
    int64_t cancelledAt = 0;
    while (!link.closed && (programOpen || !toCaller.empty())) {
        if (cancelledAt && nowMs() - cancelledAt > kAfterCancelMs) return false;
        pollfd p[2] = {{link.fd, 0, 0}, {program, 0, 0}};
        if (toProgram.size() < kQueueLimit) p[0].events |= POLLIN;
        if (!toCaller.empty()) p[0].events |= POLLOUT;
        if (programOpen && toCaller.size() < kQueueLimit) p[1].events |= POLLIN;
        if (programOpen && !toProgram.empty()) p[1].events |= POLLOUT;
        int r = poll(p, 2, cancelledAt ? 100 : kIdleLimitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0 && cancelledAt) continue;
        if (r <= 0) return false;
        uint8_t buffer[16384];
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(link.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) link.closed = true;
            if (n > 0) {
                link.data.clear();
                link.taken = 0;
                takeWire(link, buffer, static_cast<size_t>(n));
                toProgram.insert(toProgram.end(), link.data.begin(), link.data.end());
                if (download && !cancelledAt && cancelSeen(link.data.data(), link.data.size(), canRun)) {
                    cancelledAt = nowMs();
                    toCaller.clear();
                }
                link.data.clear();
            }
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(program, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) programOpen = false;
            if (n > 0 && !cancelledAt) orv::telnet::encode(link.telnet, buffer, static_cast<size_t>(n), toCaller);
        }
        if (!flush(link.fd, toCaller)) link.closed = true;
        if (programOpen && !flush(program, toProgram)) programOpen = false;
    }
    return !link.closed;
}

// A program that is told to stop gets two seconds before it is killed.
int waitFor(pid_t pid, bool stop) {
    int status = 0;
    if (stop) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return 128 + SIGTERM;
            usleep(10000);
        }
        kill(pid, SIGKILL);
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Moves the plain-named regular files of the staging directory into the file
// directory, never over an existing file; removes the rest and the directory.
void keepUploads(const std::string& staging, const std::string& filesDir, std::vector<std::string>* kept) {
    DIR* d = opendir(staging.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string from = staging + "/" + name;
        if (isBoardFile(staging, name) && link(from.c_str(), (filesDir + "/" + name).c_str()) == 0)
            kept->push_back(name);
        if (unlink(from.c_str()) != 0) rmdir(from.c_str());
    }
    closedir(d);
    rmdir(staging.c_str());
}

}  // namespace

const std::vector<TransferProgram>& transferPrograms() {
    static const std::vector<TransferProgram> programs = {
        {'1', "Download with ZMODEM (sz)", {"sz", "-b"}, true, true},
        {'2', "Upload with ZMODEM (rz)", {"rz", "-b", "-R", "-R"}, false, false},
        {'3', "Download with XMODEM (sx)", {"sx", "-b"}, true, true},
        {'4', "Upload with XMODEM (rx)", {"rx", "-b", "-R", "-R"}, false, true},
        {'5', "Download with YMODEM (sb)", {"sb", "-b"}, true, true},
        {'6', "Upload with YMODEM (rb)", {"rb", "-b", "-R", "-R"}, false, false},
        {'7', "Download with Kermit (gkermit)", {"gkermit", "-q", "-i", "-s"}, true, true},
        // Kermit receivers keep the sender's path ("../x", "/abs/x"): the file is
        // received under the name the caller gave, whatever the sender calls it.
        {'8', "Upload with Kermit (gkermit)", {"gkermit", "-q", "-i", "-r", "-a"}, false, true},
    };
    return programs;
}

int runTransfer(Link& link, const std::string& filesDir, const TransferProgram& program, const std::string& name,
                std::vector<std::string>* received) {
    std::string dir = filesDir;
    if (!program.download) {
        std::string pattern = filesDir + "/.upload-XXXXXX";
        if (!mkdtemp(pattern.data())) return -1;
        dir = pattern;
    }
    std::vector<std::string> words = program.argv;
    if (program.needsName) words.push_back(name);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    limitBuffers(pair[0]);
    limitBuffers(pair[1]);
    pid_t pid = spawnOn(pair[1], dir, words);
    close(pair[1]);
    int status = -1;
    if (pid > 0) {
        setNonBlocking(pair[0]);
        bool finished = relay(link, pair[0], program.download);
        close(pair[0]);  // a program still waiting for the caller sees its line go
        status = waitFor(pid, !finished);
    } else {
        close(pair[0]);
    }
    if (!program.download) keepUploads(dir, filesDir, received);
    return status;
}

}  // namespace orvbbs

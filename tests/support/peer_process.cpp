#include "support/peer_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvtest {

Peer spawnPeer(const std::vector<std::string>& argv, const std::string& dir, const std::string& errorLog) {
    Peer peer;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return peer;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&peer.pid, args[0], &actions, nullptr, args.data(), environ) != 0) peer.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    peer.ourFd = fds[0];
    return peer;
}

int waitPeer(Peer& peer, int timeoutMs) {
    if (peer.pid < 0) return -1;
    int status = 0;
    for (int waited = 0;; waited += 10) {
        pid_t r = waitpid(peer.pid, &status, WNOHANG);
        if (r == peer.pid) break;
        if (waited >= timeoutMs) {
            kill(peer.pid, SIGKILL);
            waitpid(peer.pid, &status, 0);
            status = -1;
            break;
        }
        usleep(10000);
    }
    peer.pid = -1;
    if (peer.ourFd >= 0) close(peer.ourFd);
    peer.ourFd = -1;
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orvtest

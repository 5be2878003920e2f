// The end of a closed program port's program, without holding the window thread: the
// program and its process group are hung up at once; whatever of the group is left
// after a grace period is killed (children of a program that ignores the hang-up
// included), and the program is reaped when it ends. The group keeps its id while the
// unreaped program or any member holds it, so the late kill cannot reach a stranger.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "comm_port.h"
#include "orvplat/runtime_services.h"

namespace orv::comm {
namespace {

constexpr UINT kGraceMs = 500;

struct Ending {
    pid_t pid = -1;
    int pidfd = -1;
    int watchId = 0;
    UINT timer = 0;
    bool reaped = false;
};

// A program still ending when this process exits is killed with its group then (by
// this process, not by a forked copy of it).
struct Endings {
    std::vector<std::unique_ptr<Ending>> list;
    pid_t owner = getpid();
    ~Endings() {
        if (getpid() != owner) return;
        for (auto& e : list) kill(-e->pid, SIGKILL);
    }
};
Endings& endings() {
    static Endings all;
    return all;
}

void forgetIfDone(Ending* e) {
    if (!e->reaped || e->timer) return;
    auto& list = endings().list;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == e) {
            list.erase(it);
            return;
        }
}

void reap(Ending* e, int flags) {
    if (e->reaped) return;
    int status = 0;
    pid_t r;
    do r = waitpid(e->pid, &status, flags);
    while (r < 0 && errno == EINTR);
    if (r == 0) return;  // still running
    e->reaped = true;    // reaped now, or by someone else (ECHILD)
    if (e->watchId) unwatchFd(e->watchId);
    if (e->pidfd >= 0) close(e->pidfd);
    e->watchId = 0;
    e->pidfd = -1;
}

void programEnded(int, short, void* context) {
    auto* e = static_cast<Ending*>(context);
    reap(e, WNOHANG);
    forgetIfDone(e);
}

void graceOver(HWND, UINT, UINT id, DWORD) {
    KillTimer(0, id);
    for (auto& e : endings().list)
        if (e->timer == id) {
            Ending* ending = e.get();
            ending->timer = 0;
            kill(-ending->pid, SIGKILL);
            // Without an exit watch the program is waited for here: killed, it ends at once.
            if (!ending->watchId) reap(ending, 0);
            forgetIfDone(ending);
            return;
        }
}

}  // namespace

void endProgram(pid_t pid, int pidfd, bool reaped) {
    kill(-pid, SIGHUP);
    kill(-pid, SIGCONT);  // a stopped member would not see the hang-up
    auto e = std::make_unique<Ending>();
    e->pid = pid;
    e->reaped = reaped;
    if (!reaped && pidfd >= 0) {
        e->pidfd = pidfd;
        e->watchId = watchFd(pidfd, POLLIN, programEnded, e.get());
    } else if (pidfd >= 0) {
        close(pidfd);
    }
    e->timer = SetTimer(0, 0, kGraceMs, graceOver);
    if (!e->timer) {
        kill(-pid, SIGKILL);
        if (!e->watchId) reap(e.get(), 0);
    }
    Ending* ending = e.get();
    endings().list.push_back(std::move(e));
    forgetIfDone(ending);
}

}  // namespace orv::comm

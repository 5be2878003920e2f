#include "dialer.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "net_connect.h"

namespace orv::vline {
namespace {

std::atomic<int> running{0};

}  // namespace

// Shared by the line and the dialler's thread, which may outlive the line by the time
// a name resolution takes.
struct DialerState {
    std::mutex lock;
    std::condition_variable wanted;
    bool ended = false;
    bool pending = false;  // a dial asked for and not yet taken
    dial::Target target;
    int timeoutMs = 0;
    uint32_t generation = 0;
    int cancel = -1;  // eventfd: written when the dial under way is no longer wanted
    int report = -1;
    ~DialerState() {
        if (cancel >= 0) close(cancel);
        if (report >= 0) close(report);
    }
};

struct Dialer {
    std::shared_ptr<DialerState> state;
    bool threadStarted = false;
};

namespace {

void giveUpCurrent(DialerState& s) {
    uint64_t one = 1;
    (void)!write(s.cancel, &one, sizeof one);
}

void serve(std::shared_ptr<DialerState> s) {
    for (;;) {
        dial::Target target;
        int timeoutMs;
        uint32_t generation;
        {
            std::unique_lock<std::mutex> g(s->lock);
            s->wanted.wait(g, [&] { return s->ended || s->pending; });
            if (s->ended) break;
            s->pending = false;
            target = s->target;
            timeoutMs = s->timeoutMs;
            generation = s->generation;
            uint64_t n;
            while (read(s->cancel, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
            }
        }
        hayes::DialOutcome outcome;
        std::string reason;
        int fd = net::connectTo(target, timeoutMs, &outcome, &reason, s->cancel);
        DialReport r{generation, fd >= 0 ? hayes::dialConnected : outcome, fd};
        if (send(s->report, &r, sizeof r, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof r) && fd >= 0) close(fd);
    }
    running--;
}

}  // namespace

Dialer* makeDialer(int report) {
    auto s = std::make_shared<DialerState>();
    s->cancel = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s->report = fcntl(report, F_DUPFD_CLOEXEC, 0);
    if (s->cancel < 0 || s->report < 0) return nullptr;
    return new Dialer{std::move(s)};
}

bool startDial(Dialer* d, const dial::Target& target, int timeoutMs, uint32_t generation) {
    if (!d) return false;
    DialerState& s = *d->state;
    if (!d->threadStarted) {
        running++;
        try {
            std::thread(serve, d->state).detach();
        } catch (const std::system_error&) {
            running--;
            return false;  // no thread to be had now (a thread limit): the next dial tries again
        }
        d->threadStarted = true;
    }
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.pending = true;
        s.target = target;
        s.timeoutMs = timeoutMs;
        s.generation = generation;
        giveUpCurrent(s);
    }
    s.wanted.notify_one();
    return true;
}

void cancelDial(Dialer* d) {
    if (!d) return;
    std::lock_guard<std::mutex> g(d->state->lock);
    d->state->pending = false;
    giveUpCurrent(*d->state);
}

void endDialer(Dialer* d) {
    if (!d) return;
    {
        std::lock_guard<std::mutex> g(d->state->lock);
        d->state->ended = true;
        d->state->pending = false;
        giveUpCurrent(*d->state);
    }
    d->state->wanted.notify_one();
    delete d;
}

int dialerThreads() { return running.load(); }

}  // namespace orv::vline

// The message queue: posted messages, then paint, then timers, as the classic
// platform orders them. GetMessage waits in the backend; nested loops are plain calls.
#include <strings.h>

#include <algorithm>
#include <map>

#include "../desktop/desktop.h"
#include "runtime.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

std::deque<MSG> posted;

struct Timer {
    HWND hwnd;
    UINT id;
    UINT elapse;
    TIMERPROC proc;
    DWORD due;
};
std::vector<Timer> timers;
UINT nextTimerId = 1;

std::vector<FdWatch> watches;
int nextWatchId = 1;

std::array<bool, 256> keyDown{};

bool matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

bool due(const Timer& t, DWORD now) { return static_cast<int32_t>(now - t.due) >= 0; }

bool takePosted(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!matches(*it, hwnd, first, last)) continue;
        *msg = *it;
        if (remove) posted.erase(it);
        return true;
    }
    return false;
}

bool takePaint(MSG* msg, HWND hwnd, UINT first, UINT last) {
    MSG m{};
    m.message = WM_PAINT;
    for (HWND h : liveWindows()) {
        Window* w = findWindow(h);
        if (!w->invalid) continue;
        m.hwnd = h;
        if (!matches(m, hwnd, first, last)) continue;
        m.time = clockNow();
        *msg = m;
        return true;
    }
    return false;
}

bool takeTimer(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    DWORD now = clockNow();
    for (Timer& t : timers) {
        if (!due(t, now)) continue;
        MSG m{};
        m.hwnd = t.hwnd;
        m.message = WM_TIMER;
        m.wParam = static_cast<WPARAM>(t.id);
        m.lParam = static_cast<LPARAM>(reinterpret_cast<intptr_t>(t.proc));
        m.time = now;
        if (!matches(m, hwnd, first, last)) continue;
        *msg = m;
        // Like the classic platform, a late timer produces one message, not a burst.
        if (remove) t.due = now + t.elapse;
        return true;
    }
    return false;
}

bool nextMessage(MSG* msg, HWND hwnd, UINT first, UINT last, bool remove) {
    return takePosted(msg, hwnd, first, last, remove) || takePaint(msg, hwnd, first, last) ||
           takeTimer(msg, hwnd, first, last, remove);
}

}  // namespace

void forgetWindowMessages(HWND hwnd) {
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                 posted.end());
}

void forgetPostedMessages(UINT message, WPARAM wParam) {
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const MSG& m) { return m.message == message && m.wParam == wParam; }),
                 posted.end());
}

void killWindowTimers(HWND hwnd) {
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && hwnd; }),
                 timers.end());
}

int32_t msUntilNextTimer() {
    if (timers.empty()) return -1;
    DWORD now = clockNow();
    int32_t best = INT32_MAX;
    for (const Timer& t : timers) best = std::min(best, std::max<int32_t>(static_cast<int32_t>(t.due - now), 0));
    return best;
}

void makeTimerDue(HWND hwnd, UINT id) {
    for (Timer& t : timers)
        if (t.hwnd == hwnd && t.id == id) t.due = clockNow();
}

void resetQueue() {
    posted.clear();
    timers.clear();
    keyDown.fill(false);
}

int watchFd(int fd, short events, FdReadyProc ready, void* context) {
    int id = nextWatchId++;
    watches.push_back(FdWatch{id, fd, events, ready, context});
    backend().watchesChanged();
    return id;
}

void setWatchEvents(int watchId, short events) {
    for (FdWatch& w : watches)
        if (w.id == watchId && w.events != events) {
            w.events = events;
            backend().watchesChanged();
        }
}

void unwatchFd(int watchId) {
    auto it = std::remove_if(watches.begin(), watches.end(), [&](const FdWatch& w) { return w.id == watchId; });
    if (it == watches.end()) return;
    watches.erase(it, watches.end());
    backend().watchesChanged();
}

const FdWatch* fdWatches(int* count) {
    *count = static_cast<int>(watches.size());
    return watches.data();
}

void fdReady(int watchId, short revents) {
    for (const FdWatch& w : watches)
        if (w.id == watchId) {
            FdWatch copy = w;  // the callback may change the list
            copy.ready(copy.fd, revents, copy.context);
            return;
        }
}

void postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { PostMessage(hwnd, message, wParam, lParam); }

void setKeyDown(int16_t virtualKey, bool down) {
    if (virtualKey >= 0 && virtualKey < 256) keyDown[static_cast<size_t>(virtualKey)] = down;
}

}  // namespace orv

using namespace orv;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !findWindow(hwnd)) return desktop::foreign(hwnd) ? desktop::post(hwnd, message, wParam, lParam) : FALSE;
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = clockNow();
    posted.push_back(m);
    return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = findWindow(hwnd);
    if (!w) return desktop::foreign(hwnd) ? desktop::send(hwnd, message, wParam, lParam) : 0;
    if (!w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = findWindow(hwnd);
    if (!w) return desktop::foreign(hwnd) ? desktop::sendNotify(hwnd, message, wParam, lParam) : FALSE;
    if (w->proc) w->proc(hwnd, message, wParam, lParam);
    return TRUE;
}

namespace {
uint64_t passes = 0;
void waitStep(int32_t ms) {
    ++passes;
    // Notifications made so far go out before this program may sleep for long; a short
    // wait (a receiver catching up with its line) sends only those that waited long enough.
    desktop::flushNotifications(ms < 0 || ms > static_cast<int32_t>(desktop::kNotificationAgeMs));
    backend().waitStep(ms);
}
}  // namespace

uint64_t orv::loopPasses() { return passes; }

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    waitStep(0);
    if (nextMessage(msg, hwnd, first, last, (remove & PM_REMOVE) != 0)) return TRUE;
    // A loop that peeks until a deadline must see time pass on the virtual clock.
    clockAdvance(1);
    return FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    for (;;) {
        waitStep(0);
        if (nextMessage(msg, hwnd, first, last, true)) return msg->message != WM_QUIT;
        waitStep(msUntilNextTimer());
    }
}

void WaitMessageFor(DWORD ms) {
    int32_t timer = msUntilNextTimer();
    int32_t wait = static_cast<int32_t>(std::min<DWORD>(ms, INT32_MAX));
    if (timer >= 0) wait = std::min(wait, timer);
    waitStep(wait);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    // Backends post WM_CHAR for typed text themselves; here only the keys whose
    // character the classic platform derives from the key code.
    char c = 0;
    switch (msg->wParam) {
    case VK_BACK: c = 8; break;
    case VK_TAB: c = 9; break;
    case VK_RETURN: c = 13; break;
    case VK_ESCAPE: c = 27; break;
    default: return FALSE;
    }
    PostMessage(msg->hwnd, WM_CHAR, static_cast<WPARAM>(c), msg->lParam);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (msg->message == WM_PAINT) {
        LRESULT r = SendMessage(msg->hwnd, WM_PAINT, 0, 0);
        // A window procedure that did not paint must not keep the queue busy.
        if (Window* w = findWindow(msg->hwnd)) w->invalid = false;
        return r;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int16_t exitCode) { PostMessage(0, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

UINT RegisterWindowMessage(const char* name) {
    // The owner of the desktop numbers the names in the order it first sees them, so
    // a name has one number in every program whatever the order of registration.
    static std::map<std::string, UINT> known;
    if (!name || !*name) return 0;
    std::string key(name);
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (auto it = known.find(key); it != known.end()) return it->second;
    UINT number = desktop::registeredNumber(key);
    if (number) known[key] = number;
    return number;
}

UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc) {
    if (hwnd && !IsWindow(hwnd)) return 0;
    if (elapseMs == 0) elapseMs = 1;
    DWORD now = clockNow();
    if (hwnd) {
        for (Timer& t : timers)
            if (t.hwnd == hwnd && t.id == id) {
                t.elapse = elapseMs;
                t.proc = proc;
                t.due = now + elapseMs;
                return id ? id : 1;
            }
    } else {
        id = nextTimerId++;
        if (nextTimerId == 0) nextTimerId = 1;
    }
    timers.push_back(Timer{hwnd, id, elapseMs, proc, now + elapseMs});
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    auto it =
        std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it, timers.end());
    return TRUE;
}

int16_t GetKeyState(int16_t virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256) return 0;
    return keyDown[static_cast<size_t>(virtualKey)] ? static_cast<int16_t>(0x8000) : 0;
}

// The millisecond tick count: 32-bit and wrapping. On the virtual clock time moves
// only when the message loop has nothing to do but wait. Driver threads read it too,
// so its state is atomic; those that keep time by it are told when virtual time moves.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "orvplat/runtime_services.h"
#include "runtime.h"

namespace orv {
namespace {
using Steady = std::chrono::steady_clock;

std::atomic<bool> virtualOn{false};
std::atomic<DWORD> virtualNow{0};
std::atomic<DWORD> realBase{0};
std::atomic<Steady::rep> realStart{Steady::now().time_since_epoch().count()};

struct ClockWatch {
    int id;
    ClockMovedProc moved;
    void* context;
};
std::mutex watchLock;
std::vector<ClockWatch> watches;
int nextWatch = 1;

void tellWatchers() {
    std::vector<ClockWatch> now;
    {
        std::lock_guard<std::mutex> g(watchLock);
        now = watches;
    }
    for (const ClockWatch& w : now) w.moved(w.context);
}
}  // namespace

DWORD clockNow() {
    if (virtualOn.load()) return virtualNow.load();
    Steady::duration since = Steady::now().time_since_epoch() - Steady::duration(realStart.load());
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since);
    return realBase.load() + static_cast<DWORD>(ms.count());
}

bool clockVirtual() { return virtualOn.load(); }

void clockSetVirtual(bool on, DWORD start) {
    if (on) {
        virtualNow = start;
    } else if (virtualOn) {
        realBase = virtualNow.load();
        realStart = Steady::now().time_since_epoch().count();
    }
    virtualOn = on;
    tellWatchers();
}

void clockAdvance(DWORD ms) {
    if (!virtualOn.load() || ms == 0) return;
    virtualNow += ms;
    tellWatchers();
}

DWORD tickCount() { return clockNow(); }
bool tickCountVirtual() { return clockVirtual(); }

int watchClock(ClockMovedProc moved, void* context) {
    std::lock_guard<std::mutex> g(watchLock);
    watches.push_back(ClockWatch{nextWatch, moved, context});
    return nextWatch++;
}

void unwatchClock(int watchId) {
    std::lock_guard<std::mutex> g(watchLock);
    watches.erase(std::remove_if(watches.begin(), watches.end(), [&](const ClockWatch& w) { return w.id == watchId; }),
                  watches.end());
}

}  // namespace orv

DWORD GetTickCount() { return orv::clockNow(); }

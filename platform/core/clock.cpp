// The millisecond tick count: 32-bit and wrapping. On the virtual clock time moves
// only when the message loop has nothing to do but wait.
#include <chrono>

#include "runtime.h"

namespace orv {
namespace {
bool virtualOn = false;
DWORD virtualNow = 0;
DWORD realBase = 0;
std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
}  // namespace

DWORD clockNow() {
    if (virtualOn) return virtualNow;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart);
    return realBase + static_cast<DWORD>(ms.count());
}

bool clockVirtual() { return virtualOn; }

void clockSetVirtual(bool on, DWORD start) {
    if (on) {
        virtualNow = start;
    } else if (virtualOn) {
        realBase = virtualNow;
        realStart = std::chrono::steady_clock::now();
    }
    virtualOn = on;
}

void clockAdvance(DWORD ms) {
    if (virtualOn) virtualNow += ms;
}

}  // namespace orv

DWORD GetTickCount() { return orv::clockNow(); }

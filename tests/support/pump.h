// Waiting on the message loop in tests: a bounded number of short waits, dispatching
// what arrives, until a condition holds.
#pragma once
#include "orvplat/win.h"

namespace orvtest {

template <typename F>
bool pumpUntil(F done, int rounds = 1000) {
    for (int i = 0; i < rounds; ++i) {
        if (done()) return true;
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        WaitMessageFor(10);
    }
    return done();
}

}  // namespace orvtest

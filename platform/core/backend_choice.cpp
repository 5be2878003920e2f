// Which backend runs: ORVANE_BACKEND=headless|qt, read once on first use.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime.h"

namespace orv {

std::unique_ptr<Backend> makeHeadlessBackend();

namespace {
std::unique_ptr<Backend>& current() {
    static std::unique_ptr<Backend> b;
    return b;
}
}  // namespace

Backend& backend() {
    auto& b = current();
    if (!b) {
        const char* wanted = std::getenv("ORVANE_BACKEND");
        if (wanted && *wanted && std::strcmp(wanted, "headless") != 0)
            std::fprintf(stderr, "orvplat: backend \"%s\" is not available; using headless\n", wanted);
        b = makeHeadlessBackend();
    }
    return *b;
}

void installBackend(std::unique_ptr<Backend> b) { current() = std::move(b); }

}  // namespace orv

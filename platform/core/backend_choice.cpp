// Which backend runs: ORVANE_BACKEND=headless|qt, read once on first use.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime.h"

namespace orv {

std::unique_ptr<Backend> makeHeadlessBackend();

namespace {
// Constant-initialised: asking for the backend on every drawing call costs one test.
std::unique_ptr<Backend> current;

void choose() {
    const char* wanted = std::getenv("ORVANE_BACKEND");
    if (wanted && *wanted && std::strcmp(wanted, "headless") != 0)
        std::fprintf(stderr, "orvplat: backend \"%s\" is not available; using headless\n", wanted);
    current = makeHeadlessBackend();
}
}  // namespace

Backend& backend() {
    if (!current) choose();
    return *current;
}

void installBackend(std::unique_ptr<Backend> b) { current = std::move(b); }

}  // namespace orv

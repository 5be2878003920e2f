// Which backend runs: ORVANE_BACKEND=headless|qt, read once on first use. The Qt
// backend is a library of its own, loaded only when asked for, so that programs and
// tests on the headless backend never load Qt.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../desktop/desktop.h"
#include "runtime.h"

namespace orv {

std::unique_ptr<Backend> makeHeadlessBackend();

namespace {
// Constant-initialised: asking for the backend on every drawing call costs one test.
std::unique_ptr<Backend> current;

// The Qt backend lies beside this library.
std::string qtBackendPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&qtBackendPath), &info) || !info.dli_fname) return "liborvplat_qt.so";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "liborvplat_qt.so";
}

std::unique_ptr<Backend> loadQtBackend() {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "orvplat: no display for the qt backend (set DISPLAY or QT_QPA_PLATFORM=offscreen)\n");
        return nullptr;
    }
    std::string path = qtBackendPath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "orvplat: cannot load the qt backend: %s\n", dlerror());
        return nullptr;
    }
    using Factory = Backend* (*)();
    auto make = reinterpret_cast<Factory>(dlsym(module, "orvMakeQtBackend"));
    if (!make) {
        std::fprintf(stderr, "orvplat: %s has no backend entry\n", path.c_str());
        return nullptr;
    }
    return std::unique_ptr<Backend>(make());
}

std::unique_ptr<Backend> chooseBackend() {
    const char* wanted = std::getenv("ORVANE_BACKEND");
    if (!wanted || !*wanted || std::strcmp(wanted, "headless") == 0) return makeHeadlessBackend();
    if (std::strcmp(wanted, "qt") == 0) {
        if (auto qt = loadQtBackend()) return qt;
    } else {
        std::fprintf(stderr, "orvplat: backend \"%s\" is not available\n", wanted);
    }
    std::fprintf(stderr, "orvplat: using the headless backend\n");
    return makeHeadlessBackend();
}

}  // namespace

Backend& backend() {
    if (!current) {
        current = chooseBackend();
        desktop::join();  // a started program serves its channel from its first wait
    }
    return *current;
}

void installBackend(std::unique_ptr<Backend> b) { current = std::move(b); }

}  // namespace orv

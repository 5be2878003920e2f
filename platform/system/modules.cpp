// Modules and their exports by ordinal. A library that offers ordinals exports the
// table `orvExportTable`, ended by an entry with ordinal 0.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <string>
#include <vector>

#include "orvplat/exports.h"
#include "orvplat/win.h"

namespace {
std::vector<void*> modules(1);  // handle 0 is none
}

HINSTANCE GetCurrentInstance() { return GetModuleInstance(nullptr); }

namespace {
// Instance handles name loaded files: the program itself is 1, each shared object
// gets the next number the first time it asks.
std::vector<std::string>& instancePaths() {
    static std::vector<std::string> paths{"", ""};
    return paths;
}
}  // namespace

HINSTANCE GetModuleInstance(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname) return 1;
    auto& paths = instancePaths();
    for (size_t i = 2; i < paths.size(); ++i)
        if (paths[i] == info.dli_fname) return static_cast<HINSTANCE>(i);
    paths.push_back(info.dli_fname);
    return static_cast<HINSTANCE>(paths.size() - 1);
}

int16_t GetModuleFileName(HINSTANCE instance, char* buffer, int16_t size) {
    if (!buffer || size <= 0) return 0;
    std::string path;
    auto& paths = instancePaths();
    if (instance >= 2 && instance < paths.size()) {
        path = paths[instance];
    } else {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) path.assign(exe, static_cast<size_t>(n));
    }
    size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

int16_t GetRuntimeDirectory(char* buffer, int16_t size) {
    if (!buffer || size <= 0) return 0;
    char path[4096];
    GetModuleFileName(GetModuleInstance(reinterpret_cast<const void*>(&GetRuntimeDirectory)), path, sizeof path);
    const char* slash = std::strrchr(path, '/');
    size_t n = slash ? std::max<size_t>(static_cast<size_t>(slash - path), 1) : 1;
    if (!slash) path[0] = '.';
    if (n >= static_cast<size_t>(size)) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, path, n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

HMODULE LoadLibrary(const char* path) {
    if (!path) return 0;
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) return 0;
    for (size_t i = 1; i < modules.size(); ++i)
        if (modules[i] == h) {
            dlclose(h);  // already loaded: keep one reference per handle
            return static_cast<HMODULE>(i);
        }
    modules.push_back(h);
    return static_cast<HMODULE>(modules.size() - 1);
}

void FreeLibrary(HMODULE module) {
    if (module == 0 || module >= modules.size() || !modules[module]) return;
    dlclose(modules[module]);
    modules[module] = nullptr;
}

void* GetProcAddress(HMODULE module, UINT ordinal) {
    if (module == 0 || module >= modules.size() || !modules[module] || ordinal == 0) return nullptr;
    auto* table = static_cast<const OrvExportEntry*>(dlsym(modules[module], "orvExportTable"));
    if (!table) return nullptr;
    for (; table->ordinal; ++table)
        if (table->ordinal == ordinal) return table->function;
    return nullptr;
}

WORD GetVersion() { return 0x0A03; }

// Profile files as the program finds them on disk: any bytes. Reading a key never
// fails, and a key that was written reads back as written, whatever else the file held.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orvplat/win.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/orv_profile_fuzz." + std::to_string(getpid()) + ".ini";
    FILE* f = std::fopen(path.c_str(), "wbe");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    char buffer[81];
    for (const char* key : {"Port", "Settings", "F1", "Dial Mode"}) {
        GetPrivateProfileString("Modem", key, "-", buffer, sizeof buffer, path.c_str());
        GetPrivateProfileInt("Terminal", key, 7, path.c_str());
    }
    if (WritePrivateProfileString("Modem", "Port", "2", path.c_str())) {
        GetPrivateProfileString("Modem", "Port", "", buffer, sizeof buffer, path.c_str());
        if (std::strcmp(buffer, "2") != 0) std::abort();
    }
    WritePrivateProfileString("F Keys", nullptr, nullptr, path.c_str());
    unlink(path.c_str());
    return 0;
}

// The About dialog. Each text's resource text is its format. What the box once said
// of its desktop it now says of this system: the kernel's name and version, the
// machine the program runs on, the memory available to new programs (MemAvailable)
// and the share of this process's descriptor limit still free; then where the program
// keeps its files and its settings.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"

namespace {

unsigned long availableKilobytes() {
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return 0;
    char line[128];
    unsigned long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "MemAvailable: %lu kB", &kb) == 1) break;
    std::fclose(f);
    return kb;
}

int freeDescriptorPercent() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == 0 || limit.rlim_cur == RLIM_INFINITY) return 100;
    unsigned long open = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++open;
        closedir(d);
    }
    if (open > limit.rlim_cur) open = limit.rlim_cur;
    return static_cast<int>((limit.rlim_cur - open) * 100 / limit.rlim_cur);
}

void fill(HWND dialog) {
    char format[64], text[128];
    struct utsname u {};
    uname(&u);
    int major = 0, minor = 0;
    std::sscanf(u.release, "%d.%d", &major, &minor);
    GetDlgItemText(dialog, 1050, format, sizeof format);
    std::snprintf(text, sizeof text, format, u.sysname, major, minor);
    SetDlgItemText(dialog, 1050, text);
    GetDlgItemText(dialog, 1051, format, sizeof format);
    std::snprintf(text, sizeof text, format, 1, 2, 'c');
    SetDlgItemText(dialog, 1051, text);
    GetDlgItemText(dialog, 1052, format, sizeof format);
    std::snprintf(text, sizeof text, format, u.machine);
    SetDlgItemText(dialog, 1052, text);
    GetDlgItemText(dialog, 1053, format, sizeof format);
    std::snprintf(text, sizeof text, format, availableKilobytes());
    SetDlgItemText(dialog, 1053, text);
    GetDlgItemText(dialog, 1054, format, sizeof format);
    std::snprintf(text, sizeof text, format, freeDescriptorPercent());
    SetDlgItemText(dialog, 1054, text);
    // Where downloads, captures, dumps and scripts go by default, and the settings file.
    char place[300];
    GetDlgItemText(dialog, 1055, format, sizeof format);
    std::snprintf(place, sizeof place, format, app.programDir);
    SetDlgItemText(dialog, 1055, place);
    GetDlgItemText(dialog, 1056, format, sizeof format);
    std::snprintf(place, sizeof place, format, settingsPath().c_str());
    SetDlgItemText(dialog, 1056, place);
}

}  // namespace

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: fill(dialog); return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, IDOK);
        return TRUE;
    default: return FALSE;
    }
}

// Where the program keeps its files. The program directory is the executable's own
// when the libraries lie beside it and it is writable (a build tree, a portable
// install); otherwise (an installed program) the user's data directory, seeded with the
// help document. The settings file lives in the program
// directory in the first case and in the user's configuration directory in the
// second. ORVANE_HOME names one directory for both (tests, several set-ups).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"

namespace {

bool makeDirs(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string userDir(const char* xdgVariable, const char* fallback) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg && *xdg == '/') return std::string(xdg) + "/orvane";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/" + fallback + "/orvane";
}

void copyIfMissing(const std::string& from, const std::string& to) {
    if (access(to.c_str(), F_OK) == 0) return;
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    char buf[8192];
    ssize_t n;
    while (out >= 0 && (n = read(in, buf, sizeof buf)) > 0)
        if (write(out, buf, static_cast<size_t>(n)) != n) break;
    if (out >= 0) close(out);
    close(in);
}

bool sameDir(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The shipped files to seed a program directory with: beside the program in a build
// tree or portable install, in the shared data directory when installed.
std::string shippedFilesDir(const std::string& exe) {
    if (access((exe + "/orvane.html").c_str(), F_OK) == 0) return exe;
    return exe + "/../share/orvane";
}

void seedProgramDir(const std::string& exe, const std::string& dir) {
    copyIfMissing(shippedFilesDir(exe) + "/orvane.html", dir + "/orvane.html");
}

}  // namespace

std::string libraryDir() {
    char path[4096];
    return GetRuntimeDirectory(path, sizeof path) ? std::string(path) : executableDir();
}

std::string executableDir() {
    char path[4096];
    GetModuleFileName(GetCurrentInstance(), path, sizeof path);
    std::string p = path;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

bool findPlaces(char* programDir, size_t size, std::string* settingsDir, std::string* error) {
    std::string exe = executableDir(), dir;
    const char* home = std::getenv("ORVANE_HOME");
    if (home && *home) {
        dir = home;
        *settingsDir = dir;
    } else if (sameDir(libraryDir(), exe) && access(exe.c_str(), W_OK) == 0) {
        dir = exe;
        *settingsDir = dir;
    } else {
        dir = userDir("XDG_DATA_HOME", ".local/share");
        *settingsDir = userDir("XDG_CONFIG_HOME", ".config");
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() >= size) {
        *error = "the program directory " + dir + " is longer than " + std::to_string(size - 1) + " characters";
        return false;
    }
    // A missing settings directory is made; one that cannot be is reported when the
    // settings are written.
    makeDirs(*settingsDir);
    if (dir != exe) {
        // A named home that cannot be made is reported when the settings are written.
        if (!makeDirs(dir) && !(home && *home)) {
            *error = "cannot make the program directory " + dir + ": " + std::strerror(errno);
            return false;
        }
        seedProgramDir(exe, dir);
    }
    std::memcpy(programDir, dir.c_str(), dir.size() + 1);
    return true;
}

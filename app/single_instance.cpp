// One instance per user: the first holds a lock in the user's runtime directory and
// listens on a socket beside it; a second start finds the lock taken, asks the first
// to come to the front, and ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"

namespace {

int listener = -1;
HWND frontWindow = 0;

// A directory that only this user can enter: a real directory (not a link), its own,
// and closed to everyone else.
bool privateDir(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string fallbackRuntimeDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
    std::string dir = base + "/orvanec-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    if (privateDir(dir)) return dir;
    // Someone else's, a link or open to others: a fresh one of our own instead. A
    // second start then does not find this one, which is safer than trusting it.
    std::string pattern = dir + "-XXXXXX";
    if (mkdtemp(pattern.data())) {
        std::fprintf(stderr, "orvanec: %s is not a private directory of this user; using %s\n", dir.c_str(),
                     pattern.c_str());
        return pattern;
    }
    return "";
}

// Without XDG_RUNTIME_DIR, a directory of this user's own under the temporary
// directory; the same one for every use in this run.
std::string runtimeDir() {
    static const std::string dir = [] {
        const char* xdg = std::getenv("XDG_RUNTIME_DIR");
        if (xdg && *xdg == '/') return std::string(xdg);
        return fallbackRuntimeDir();
    }();
    return dir;
}

bool socketAddress(sockaddr_un* addr) {
    if (runtimeDir().empty()) return false;
    std::string path = runtimeDir() + "/orvanec.sock";
    if (path.size() >= sizeof addr->sun_path) return false;
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

void askFirstToFront() {
    sockaddr_un addr;
    if (!socketAddress(&addr)) return;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) (void)!write(fd, "front\n", 6);
    close(fd);
}

void acceptCalls(HWND, UINT, UINT, DWORD) {
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        close(fd);
        if (IsWindow(frontWindow)) {
            if (IsIconic(frontWindow)) ShowWindow(frontWindow, SW_RESTORE);
            ShowWindow(frontWindow, SW_SHOW);
            SetFocus(frontWindow);
            std::fprintf(stderr, "orvanec: another start brought this window to the front\n");
        }
    }
}

}  // namespace

bool claimSingleInstance() {
    if (runtimeDir().empty()) return true;  // no lock to be had: run rather than refuse
    std::string lockPath = runtimeDir() + "/orvanec.lock";
    // A link planted in place of the lock is not followed, and only a regular file of
    // our own counts as a lock: nothing else may decide that this start ends.
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        close(fd);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        askFirstToFront();
        return false;
    }
    // The descriptor stays open, and the lock held, until the program ends.
    return true;
}

void listenForSecondInstances(HWND window) {
    frontWindow = window;
    sockaddr_un addr;
    if (!socketAddress(&addr)) return;
    unlink(addr.sun_path);  // left by an instance that ended without cleaning up; we hold the lock
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) {
        close(listener);
        listener = -1;
        return;
    }
    // A second start is rare and a user's click is slow: a look twice a second serves.
    SetTimer(0, 0, 500, acceptCalls);
}

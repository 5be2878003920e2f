// Program ports, "exec:COMMAND ARGS": the program runs on the far side of a pty, in a
// session of its own with the pty as its terminal and as its standard input, output
// and error, as on a fresh login (a shell prompts and echoes on standard error). The
// command is split into words here and started without a shell. When the program
// ends the carrier drops and the driver reaps it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm_port.h"

extern char** environ;

namespace orv::comm {
namespace {

struct ProgramState {
    pid_t pid = -1;
    int pidfd = -1;
    int pidWatchId = 0;
    bool running = false;
};

ProgramState* state(CommPort* port) { return static_cast<ProgramState*>(port->kindData); }

// Words separated by blanks; single or double quotes keep blanks inside a word.
std::vector<std::string> splitWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : command) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

void programEnded(int, short, void* context) {
    auto* port = static_cast<CommPort*>(context);
    ProgramState* s = state(port);
    BYTE before = currentLines(port);
    int status = 0;
    if (waitpid(s->pid, &status, WNOHANG) != s->pid) return;
    s->running = false;
    unwatchFd(s->pidWatchId);
    s->pidWatchId = 0;
    noteLines(port, before, currentLines(port));
}

int openPty(std::string* slavePath) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return -1;
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return -1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    *slavePath = name;
    return master;
}

int16_t spawnOn(CommPort* port, const std::string& slavePath, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The child gets exactly its terminal as 0, 1 and 2.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slavePath.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (e != 0) {
        setOpenError(port->device, std::string(words[0]) + ": " + std::strerror(e));
        return IE_HARDWARE;
    }
    ProgramState* s = state(port);
    s->pid = pid;
    s->running = true;
    s->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (s->pidfd >= 0) s->pidWatchId = watchFd(s->pidfd, POLLIN, programEnded, port);
    return 0;
}

int16_t openProgram(CommPort* port, const char* command, int* descriptor) {
    std::vector<std::string> words = splitWords(command);
    if (words.empty()) {
        setOpenError(port->device, "no program named");
        return IE_BADID;
    }
    std::string slavePath;
    int master = openPty(&slavePath);
    if (master < 0) {
        setOpenError(port->device, std::string("no pty: ") + std::strerror(errno));
        return IE_MEMORY;
    }
    // The far side is the program's terminal, in the cooked modes of a fresh pty
    // (CR NL on output, echo, lines, signals); the line settings reach it too.
    applyLineSettings(master, port->dcb);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &size);
    port->kindData = new ProgramState;
    int16_t result = spawnOn(port, slavePath, words);
    if (result < 0) {
        close(master);
        delete state(port);
        port->kindData = nullptr;
        return result;
    }
    *descriptor = master;
    return 0;
}

// Closing the pty hangs the program up; one that does not end within half a second is
// killed. Either way it is reaped here.
void closeProgram(CommPort* port) {
    ProgramState* s = state(port);
    if (s->pidWatchId) unwatchFd(s->pidWatchId);
    s->pidWatchId = 0;
    if (port->fd >= 0) close(port->fd);
    port->fd = -1;
    if (s->running) {
        kill(-s->pid, SIGHUP);
        bool ended = false;
        if (s->pidfd >= 0) {
            pollfd p{s->pidfd, POLLIN, 0};
            int r;
            do r = poll(&p, 1, 500);
            while (r < 0 && errno == EINTR);
            ended = r > 0;
        }
        if (!ended) kill(s->pid, SIGKILL);
        int status = 0;
        while (waitpid(s->pid, &status, 0) < 0 && errno == EINTR) {
        }
        s->running = false;
    }
    if (s->pidfd >= 0) close(s->pidfd);
    delete s;
    port->kindData = nullptr;
}

// CTS and DSR on, carrier while the program runs. deep: also look whether it ended
// (its exit watch does that too).
BYTE programLines(CommPort* port, bool deep) {
    ProgramState* s = state(port);
    if (deep && s->running) {
        int status = 0;
        if (waitpid(s->pid, &status, WNOHANG) == s->pid) s->running = false;
    }
    return static_cast<BYTE>(MSR_CTS | MSR_DSR | (s->running && !port->hungUp ? MSR_RLSD : 0));
}

// A program's terminal keeps the modes the program chose; only the line settings change.
int16_t programState(CommPort* port, const DCB* dcb) { return applyLineSettings(port->fd, *dcb); }

}  // namespace

const PortKind kProgramKind = {
    .prefix = "exec:",
    .open = openProgram,
    .close = closeProgram,
    .applyState = programState,
    .lines = programLines,
    .setLine = nullptr,
    .setBreak = descriptorBreak,
    .read = nullptr,
    .write = nullptr,
    .inPending = nullptr,
    .outPending = nullptr,
    .flush = nullptr,
    .notify = nullptr,
    .release = nullptr,
    .lostErrors = 0,
    .linePollMs = 0,
    .marksParity = true,
};

}  // namespace orv::comm

// Program ports, "exec:[NAME=VALUE ...] COMMAND ARGS": the program runs on the far side
// of a pty, in a session of its own with the pty as its terminal and as its standard
// input, output and error, as on a fresh login (a shell prompts and echoes on standard
// error). The command is split into words here and started without a shell; leading
// NAME=VALUE words go into its environment. Its terminal is what the control emulates,
// so TERM is "ansi", or what the opener said it emulates, unless the port line names
// another (the host's TERM describes another terminal); the pty's size is the opener's
// screen and follows it (the program gets SIGWINCH). When the program ends carrier, DSR
// and CTS drop and the driver reaps it.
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
#include "orvplat/runtime_services.h"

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
            if (c == quote) quote = 0;
            else word += c;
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

// Whether the program has ended, reaping it if so. Once it has, the exit watch goes:
// the exit descriptor stays ready for good and would keep the loop spinning.
bool ended(ProgramState* s) {
    if (!s->running) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(s->pid, &status, WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0) return false;
    s->running = false;  // reaped now, or by someone else (ECHILD)
    if (s->pidWatchId) unwatchFd(s->pidWatchId);
    s->pidWatchId = 0;
    return true;
}

void programEnded(int, short, void* context) {
    auto* port = static_cast<CommPort*>(context);
    BYTE before = currentLines(port);
    if (ended(state(port))) noteLines(port, before, currentLines(port));
}

bool isAssignment(const std::string& word) {
    size_t eq = word.find('=');
    if (eq == 0 || eq == std::string::npos) return false;
    for (size_t i = 0; i < eq; ++i) {
        char c = word[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// This process's environment with the port line's assignments, TERM=ansi (or the
// opener's terminal) unless one names it.
std::vector<std::string> programEnvironment(const std::vector<std::string>& assignments) {
    std::vector<std::string> env;
    auto assigned = [&](const char* entry) {
        const char* eq = std::strchr(entry, '=');
        size_t n = eq ? static_cast<size_t>(eq - entry) + 1 : std::strlen(entry);
        for (const std::string& a : assignments)
            if (a.compare(0, n, entry, n) == 0) return true;
        return std::strncmp(entry, "TERM=", 5) == 0;
    };
    for (char** e = environ; *e; ++e)
        if (!assigned(*e)) env.push_back(*e);
    bool termGiven = false;
    for (const std::string& a : assignments) termGiven |= a.compare(0, 5, "TERM=") == 0;
    const std::string& opener = openTerminal().type;
    if (!termGiven) env.push_back("TERM=" + (opener.empty() ? std::string("ansi") : opener));
    env.insert(env.end(), assignments.begin(), assignments.end());
    return env;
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

int16_t spawnOn(CommPort* port, const std::string& slavePath, const std::vector<std::string>& words,
                const std::vector<std::string>& assignments) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = programEnvironment(assignments);
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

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
    int e = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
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
    std::vector<std::string> assignments;
    while (!words.empty() && isAssignment(words.front())) {
        assignments.push_back(words.front());
        words.erase(words.begin());
    }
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
    size.ws_row = openTerminal().rows ? openTerminal().rows : 24;
    size.ws_col = openTerminal().columns ? openTerminal().columns : 80;
    ioctl(master, TIOCSWINSZ, &size);
    port->kindData = new ProgramState;
    int16_t result = spawnOn(port, slavePath, words, assignments);
    if (result < 0) {
        close(master);
        delete state(port);
        port->kindData = nullptr;
        return result;
    }
    *descriptor = master;
    return 0;
}

// Closing the pty hangs the program up; the rest of its end (the group killed if it
// lingers, the reaping) runs on without the port.
void closeProgram(CommPort* port) {
    ProgramState* s = state(port);
    if (s->pidWatchId) unwatchFd(s->pidWatchId);
    if (port->fd >= 0) close(port->fd);
    port->fd = -1;
    endProgram(s->pid, s->pidfd, !s->running);
    delete s;
    port->kindData = nullptr;
}

// CTS, DSR and carrier while the program runs, as a line's three do while the far
// end is there. deep: also look whether it ended (its exit watch does that too).
BYTE programLines(CommPort* port, bool deep) {
    ProgramState* s = state(port);
    if (deep) ended(s);
    return s->running && !port->hungUp ? static_cast<BYTE>(MSR_CTS | MSR_DSR | MSR_RLSD) : 0;
}

// A program's terminal keeps the modes the program chose; only the line settings change.
int16_t programState(CommPort* port, const DCB* dcb) { return applyLineSettings(port->fd, *dcb); }

// The kernel tells the program's foreground process group (SIGWINCH) when it changes.
void programTerminalSize(CommPort* port, uint16_t rows, uint16_t columns) {
    if (port->fd < 0) return;
    winsize size{};
    size.ws_row = rows;
    size.ws_col = columns;
    ioctl(port->fd, TIOCSWINSZ, &size);
}

}  // namespace

const PortKind kProgramKind = {
    .prefix = "exec:",
    .open = openProgram,
    .close = closeProgram,
    .applyState = programState,
    .lines = programLines,
    .setBreak = descriptorBreak,
    .terminalSize = programTerminalSize,
};

}  // namespace orv::comm

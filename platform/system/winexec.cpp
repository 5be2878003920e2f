// WinExec: a program started on this desktop. It gets exactly the descriptors it
// needs: its end of the desktop channel as 3 and each lent port after it, named in
// ORVANE_DESKTOP and ORVANE_COMM_FDS; and the backend this program runs on.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../desktop/desktop.h"
#include "orvplat/backend.h"
#include "orvplat/process.h"
#include "../comm/handover.h"

extern char** environ;

namespace {

std::vector<std::string> splitCommandLine(const char* line) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = line; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (!word.empty()) words.push_back(word), word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// Everything of this program's environment but what describes its own start.
std::vector<std::string> childEnvironment(const std::string& commFds) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("ORVANE_DESKTOP=", 0) == 0 || entry.rfind("ORVANE_COMM_FDS=", 0) == 0 ||
            entry.rfind("ORVANE_BACKEND=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("ORVANE_DESKTOP=3");
    env.push_back(std::string("ORVANE_BACKEND=") + orv::backend().name());
    if (!commFds.empty()) env.push_back("ORVANE_COMM_FDS=" + commFds);
    return env;
}

UINT spawnError(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return 2;
    case EACCES:
    case ENOEXEC:
    case EISDIR: return 11;
    default: return 8;
    }
}

}  // namespace

UINT WinExecLending(const char* commandLine, UINT, const int16_t* commIds, int16_t count) {
    if (!commandLine) return 2;
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty()) return 2;
    std::vector<int16_t> lent;
    for (int16_t i = 0; commIds && i < count; ++i)
        if (orv::comm::portDescriptor(commIds[i]) >= 0) lent.push_back(commIds[i]);
    // Descriptors are taken before the port is lent (lending hides it).
    std::vector<int> portFds;
    for (int16_t id : lent) portFds.push_back(fcntl(orv::comm::portDescriptor(id), F_DUPFD_CLOEXEC, 10));
    orv::desktop::Start start = orv::desktop::prepareChild(lent);
    std::vector<int> sources;
    std::string commFds;
    if (start.childFd >= 0) {
        sources.push_back(fcntl(start.childFd, F_DUPFD_CLOEXEC, 10));
        close(start.childFd);
        for (size_t i = 0; i < lent.size(); ++i) {
            sources.push_back(portFds[i]);
            if (!commFds.empty()) commFds += ',';
            commFds += std::to_string(lent[i]) + "=" + std::to_string(4 + i);
        }
    } else {
        for (int fd : portFds) close(fd);  // no desktop to join: nothing is lent
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (size_t i = 0; i < sources.size(); ++i)
        posix_spawn_file_actions_adddup2(&actions, sources[i], static_cast<int>(3 + i));
    posix_spawn_file_actions_addclosefrom_np(&actions, static_cast<int>(3 + sources.size()));

    std::vector<std::string> env = start.childFd >= 0 ? childEnvironment(commFds) : std::vector<std::string>();
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    int e = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), start.childFd >= 0 ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : sources) close(fd);
    if (e != 0) {
        if (start.program) orv::desktop::childFailed(start.program);
        return spawnError(e);
    }
    if (!start.program) return 33;  // started, but on a desktop of its own
    orv::desktop::childStarted(start.program, pid);
    return start.program;
}

UINT WinExec(const char* commandLine, UINT show) { return WinExecLending(commandLine, show, nullptr, 0); }

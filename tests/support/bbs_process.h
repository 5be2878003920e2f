// The demo board as a test peer: orvbbs started on a free loopback port with a file
// directory of its own, and a telnet caller for it built on the driver's codec.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/virtual/telnet_codec.h"

extern char** environ;

namespace orvtest {

struct BbsProcess {
    pid_t pid = -1;
    uint16_t port = 0;
    std::string files;  // the board's file directory

    // Starts the board; false when it did not say where it listens.
    bool start(const std::vector<std::string>& extra = {}) {
        char dir[] = "/tmp/orvbbs-files-XXXXXX";
        if (!mkdtemp(dir)) return false;
        files = dir;
        std::vector<std::string> words = {ORV_ORVBBS,   "--port",  "0",       "--user", "guest",
                                          "--password", "letmein", "--files", files};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        int e = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (e != 0) {
            close(out[0]);
            return false;
        }
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1) line += c;
        close(out[0]);
        size_t colon = line.rfind(':');
        if (line.rfind("orvbbs: listening on 127.0.0.1:", 0) != 0 || colon == std::string::npos) return false;
        port = static_cast<uint16_t>(std::atoi(line.c_str() + colon + 1));
        return port != 0;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        pid = -1;
        if (!files.empty()) std::system(("rm -rf '" + files + "'").c_str());
        files.clear();
    }
    ~BbsProcess() { stop(); }
};

// A caller: telnet over a loopback socket, reading until a text shows.
struct BbsCaller {
    int fd = -1;
    orv::telnet::Session telnet;
    std::string seen;  // decoded data so far

    bool dial(uint16_t port) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        std::vector<uint8_t> opening;
        orv::telnet::startSession(telnet, orv::telnet::roleClient, nullptr, opening);
        return sendWire(opening);
    }
    bool sendWire(const std::vector<uint8_t>& wire) {
        return wire.empty() || send(fd, wire.data(), wire.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(wire.size());
    }
    bool type(const std::string& text) {
        std::vector<uint8_t> wire;
        orv::telnet::encode(telnet, reinterpret_cast<const uint8_t*>(text.data()), text.size(), wire);
        return sendWire(wire);
    }
    // Reads once (at most timeoutMs); false on end of stream or time-out.
    bool receive(std::vector<uint8_t>* data, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        uint8_t wire[8192];
        ssize_t n = recv(fd, wire, sizeof wire, 0);
        if (n <= 0) return false;
        size_t at = data->size();
        data->resize(at + static_cast<size_t>(n));
        std::vector<uint8_t> reply;
        data->resize(at + orv::telnet::decode(telnet, wire, static_cast<size_t>(n), data->data() + at, reply));
        return sendWire(reply);
    }
    // Waits for the text to appear after what was already taken; false on time-out.
    bool waitFor(const std::string& text, int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (seen.find(text) == std::string::npos) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            std::vector<uint8_t> data;
            if (left <= 0 || !receive(&data, left)) return false;
            seen.append(data.begin(), data.end());
        }
        seen.erase(0, seen.find(text) + text.size());
        return true;
    }
    bool login() {
        return waitFor("login: ") && type("guest\r") && waitFor("password: ") && type("letmein\r") &&
               waitFor("Q to stop") && type("q") && waitFor("Choice: ");
    }
    ~BbsCaller() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace orvtest

// The B+ test host as a program on its terminal, for an exec: port: it offers the
// Transport Parameters and sends one file, answering a resume request.
//
//   orv_bplus_host [--name NAME] [--refuse-resume] [--read-ms MS] [--log PATH]
//                  [--wait-for TEXT] FILE
//
// Standard error is the terminal too, so what the host saw goes to the --log file:
// "resume SIZE accepted" (or "refused") when the terminal asked to go on from SIZE, then
// "completed" or "failed". With --wait-for it then waits (at most 20 s) until TEXT comes
// from the terminal, so that what it writes next reaches the terminal and not the end of
// the transfer; last it writes "B+ host completed" (or "failed") on its terminal.
// Exit status 0 when the file went across and its end was acknowledged.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/bplus_host.h"
#include "support/fd_xfer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: orv_bplus_host [--name NAME] [--refuse-resume] [--read-ms MS] [--log PATH] [--wait-for TEXT] "
                 "FILE\n");
    return 2;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    orvtest::BPlusHost host;
    host.readMs = 1000;
    std::string path, name, logPath, awaited;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--name" && hasValue) {
            name = argv[++i];
        } else if (a == "--refuse-resume") {
            host.acceptResume = false;
        } else if (a == "--read-ms" && hasValue) {
            host.readMs = std::atoi(argv[++i]);
            if (host.readMs <= 0 || host.readMs > 60000) return usage();
        } else if (a == "--log" && hasValue) {
            logPath = argv[++i];
        } else if (a == "--wait-for" && hasValue) {
            awaited = argv[++i];
        } else if (path.empty() && a[0] != '-') {
            path = a;
        } else {
            return usage();
        }
    }
    if (path.empty()) return usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "orv_bplus_host: %s: %s\n", path.c_str(), std::strerror(errno));
        return 2;
    }
    host.file.assign(std::istreambuf_iterator<char>(in), {});
    host.fileName = name.empty() ? baseName(path) : name;

    // Every byte of the protocol passes untouched: no echo, no line editing, no XON/XOFF.
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
        cfmakeraw(&mode);
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    orvtest::FdLine line;
    line.readFd = STDIN_FILENO;
    line.writeFd = STDOUT_FILENO;
    int result = host(line.services());
    bool ok = result == 0 && host.completed;
    if (!logPath.empty()) {
        std::ofstream log(logPath);
        if (!host.resumeRequest.empty())
            log << "resume " << std::atol(host.resumeRequest.c_str() + 2) << (host.resumedAt ? " accepted" : " refused")
                << '\n';
        log << (ok ? "completed" : "failed") << '\n';
    }
    if (!awaited.empty()) {
        orv::xfer::XferServices s = line.services();
        std::string heard;
        for (int c; heard.find(awaited) == std::string::npos && (c = s.line.readByte(&line, 20000)) >= 0;)
            heard += static_cast<char>(c);
    }
    // A script waits for this to know the log is written.
    std::string done = std::string("\r\nB+ host ") + (ok ? "completed" : "failed") + "\r\n";
    line.services().line.sendBytes(&line, reinterpret_cast<const uint8_t*>(done.data()), static_cast<int>(done.size()));
    // What is still in the terminal's output queue must reach the far side before the
    // terminal goes away with this program.
    tcdrain(STDOUT_FILENO);
    usleep(200000);
    return ok ? 0 : 1;
}

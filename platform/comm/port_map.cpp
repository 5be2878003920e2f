// What COMn stands for: an override of this process, the environment, the user's
// ports file, the default device.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <sstream>

#include "comm_port.h"
#include "ports_file_line.h"
#include "serial_spec.h"

namespace orv {
namespace {

std::map<int16_t, std::string>& overrides() {
    static std::map<int16_t, std::string> map;
    return map;
}

std::string portsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/orvane/ports";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.config/orvane/ports";
}

// A ports file is a few lines; anything much bigger is not one.
constexpr size_t kMaxPortsFile = 64 * 1024;

// The whole ports file, or why it cannot be used. A missing file is an empty one.
// Opened without blocking and checked to be a regular file: a FIFO would block the
// open, a device such as /dev/zero never ends.
bool readPortsFile(const std::string& path, std::string* text, std::string* problem) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        *problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *problem = "the ports file is not a regular file";
    char buffer[4096];
    while (ok) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *problem = std::strerror(errno);
            ok = false;
        }
        if (got <= 0) break;
        text->append(buffer, static_cast<size_t>(got));
        if (text->size() > kMaxPortsFile) {
            *problem = "the ports file is larger than " + std::to_string(kMaxPortsFile / 1024) + " KiB";
            ok = false;
        }
    }
    close(fd);
    return ok;
}

// Lines "COMn=SPEC"; blank lines and lines starting with # or ; are comments.
std::string fromPortsFile(int16_t n, std::string* problem) {
    std::string path = portsFilePath();
    if (path.empty()) return "";
    std::string text;
    if (!readPortsFile(path, &text, problem)) {
        *problem = path + ": " + *problem;
        return "";
    }
    std::istringstream in(text);
    std::string line;
    std::string wanted = "COM" + std::to_string(n);
    std::string key, value;
    while (std::getline(in, line))
        if (portsFileEntry(line, &key, &value) && strcasecmp(key.c_str(), wanted.c_str()) == 0) return value;
    return "";
}

}  // namespace

std::string userPortsFilePath() { return portsFilePath(); }

bool readPortsFileAt(const std::string& path, std::string* text, std::string* problem) {
    if (path.empty()) return true;
    std::string why;
    if (readPortsFile(path, text, &why)) return true;
    *problem = path + ": " + why;
    return false;
}

bool readUserPortsFile(std::string* text, std::string* problem) {
    return readPortsFileAt(portsFilePath(), text, problem);
}

std::string portSpec(int16_t n, std::string* problem) {
    if (problem) problem->clear();
    if (auto it = overrides().find(n); it != overrides().end()) return it->second;
    std::string name = "ORVANE_COM" + std::to_string(n);
    if (const char* env = std::getenv(name.c_str()); env && *env) return env;
    std::string fileProblem;
    std::string file = fromPortsFile(n, &fileProblem);
    if (!fileProblem.empty()) {
        if (problem) *problem = fileProblem;
        return "";
    }
    if (!file.empty()) return file;
    // COM1 is the virtual modem, so a fresh install dials out without hardware; the
    // next three are the usual adapters and built-in lines.
    static const char* const defaults[] = {"modem", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"};
    if (n >= 1 && n <= 4) return defaults[n - 1];
    return "/dev/ttyS" + std::to_string(n - 1);
}

std::string describePortSpec(const std::string& spec) {
    std::istringstream in(spec);
    std::string first;
    in >> first;
    std::string rest;
    std::getline(in, rest);
    rest = trimBlanks(rest);
    if (first.empty()) return "nothing";
    if (first == "modem") return "virtual modem";
    if (first.rfind("exec:", 0) == 0) {
        // The program's leading NAME=VALUE words set its environment; the user knows
        // it by its name and arguments.
        std::istringstream words(first.substr(5) + " " + rest);
        std::string word, out;
        bool inCommand = false;
        while (words >> word) {
            if (!inCommand && word.find('=') != std::string::npos && word[0] != '=' && word[0] != '/') continue;
            inCommand = true;
            out += (out.empty() ? "" : " ") + word;
        }
        return "program " + (out.empty() ? std::string("(none)") : out);
    }
    if (first.rfind("tcp:", 0) == 0) return "host " + first.substr(4);
    if (first.rfind("telnet:", 0) == 0) return "telnet " + first.substr(7);
    if (first[0] == '/') {
        // A link (a by-id name) shows where it leads; a rate of the line's own, that rate.
        comm::SerialSpec serial = comm::parseSerialSpec(spec);
        struct stat st {};
        std::string text = stat(first.c_str(), &st) == 0 ? comm::serialName(serial) : first + " (not present)";
        if (serial.speed) text += ", line " + std::to_string(serial.speed);
        return text;
    }
    return first;
}

void setPortSpec(int16_t n, const char* spec) {
    if (spec) overrides()[n] = spec;
    else overrides().erase(n);
}

}  // namespace orv

int16_t DescribeCommPort(int16_t n, char* buffer, int16_t size) {
    if (!buffer || size <= 0) return 0;
    std::string problem;
    std::string spec = orv::portSpec(n, &problem);
    std::string text = problem.empty() ? orv::describePortSpec(spec) : "unusable: " + problem;
    size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<int16_t>(count);
}

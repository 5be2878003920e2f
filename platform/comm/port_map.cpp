// What COMn stands for: an override of this process, the environment, the user's
// ports file, the default device.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "comm_port.h"

namespace orv {
namespace {

std::map<int16_t, std::string>& overrides() {
    static std::map<int16_t, std::string> map;
    return map;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string portsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) return std::string(config) + "/orvane/ports";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    return std::string(home) + "/.config/orvane/ports";
}

// Lines "COMn=SPEC"; blank lines and lines starting with # or ; are comments.
std::string fromPortsFile(int16_t n) {
    std::string path = portsFilePath();
    if (path.empty()) return "";
    std::ifstream in(path);
    std::string line;
    std::string wanted = "COM" + std::to_string(n);
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        if (strcasecmp(key.c_str(), wanted.c_str()) == 0) return trim(line.substr(eq + 1));
    }
    return "";
}

}  // namespace

std::string portSpec(int16_t n) {
    if (auto it = overrides().find(n); it != overrides().end()) return it->second;
    std::string name = "ORVANE_COM" + std::to_string(n);
    if (const char* env = std::getenv(name.c_str()); env && *env) return env;
    std::string file = fromPortsFile(n);
    if (!file.empty()) return file;
    // COM1 is the virtual modem, so a fresh install dials out without hardware; the
    // next three are the usual adapters and built-in lines.
    static const char* const defaults[] = {"modem", "/dev/ttyUSB0", "/dev/ttyS0", "/dev/ttyS1"};
    if (n >= 1 && n <= 4) return defaults[n - 1];
    return "/dev/ttyS" + std::to_string(n - 1);
}

void setPortSpec(int16_t n, const char* spec) {
    if (spec)
        overrides()[n] = spec;
    else
        overrides().erase(n);
}

}  // namespace orv

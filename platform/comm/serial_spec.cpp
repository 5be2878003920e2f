// Reading a serial port's description. A /dev/serial/by-id/ name stays the same
// whichever ttyUSBn the adapter got this time; it is a link, followed at each open.
#include "serial_spec.h"

#include <climits>
#include <cstdlib>
#include <sstream>

namespace orv::comm {
namespace {

// Rates below 50 are no serial line's; eight digits cover every UART's top rate.
bool parseSpeed(const std::string& value, uint32_t* speed) {
    if (value.empty() || value.size() > 8 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    unsigned long n = std::stoul(value);
    if (n < 50) return false;
    *speed = static_cast<uint32_t>(n);
    return true;
}

std::string followLink(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

SerialSpec parseSerialSpec(const std::string& text) {
    SerialSpec spec;
    std::istringstream in(text);
    in >> spec.path;
    std::string word;
    while (in >> word) {
        size_t eq = word.find('=');
        std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        if (key == "speed" && parseSpeed(value, &spec.speed)) continue;
        spec.error = key == "speed" ? "speed=" + value + " is not a rate in bits per second (50 or more)"
                                    : "not a setting of a serial port: " + word;
        break;
    }
    spec.device = followLink(spec.path);
    return spec;
}

std::string serialName(const SerialSpec& spec) {
    return spec.device == spec.path ? spec.path : spec.path + " (" + spec.device + ")";
}

}  // namespace orv::comm

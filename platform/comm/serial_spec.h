// A serial port's description: the device, then words for what the control's rate
// table cannot say.
#pragma once
#include <cstdint>
#include <string>

namespace orv::comm {

struct SerialSpec {
    std::string path;    // as written: /dev/ttyUSB0, /dev/serial/by-id/usb-...
    std::string device;  // what the path leads to when it is a link, else the path
    uint32_t speed = 0;  // speed=BPS: the line's real rate whatever the control asks for
    std::string error;   // a word that is not a setting of a serial port
};

SerialSpec parseSerialSpec(const std::string& text);
// "PATH" or, for a link, "PATH (DEVICE)": how messages name the port.
std::string serialName(const SerialSpec& spec);

}  // namespace orv::comm

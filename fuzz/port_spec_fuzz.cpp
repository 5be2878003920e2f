// Port descriptions from the user's ports file: any text is described in bounded
// words, and DescribeCommPort never writes past its buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "orvplat/comm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string spec(reinterpret_cast<const char*>(data), size);
    std::string words = orv::describePortSpec(spec);
    if (words.size() > spec.size() + 40) __builtin_trap();
    orv::setPortSpec(12, spec.c_str());
    char buffer[24];
    std::memset(buffer, 0x55, sizeof buffer);
    int16_t n = DescribeCommPort(12, buffer, 16);
    if (n < 0 || n > 15 || buffer[n] != 0 || buffer[16] != 0x55) __builtin_trap();
    orv::setPortSpec(12, nullptr);
    return 0;
}

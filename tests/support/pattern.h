// A byte stream whose every position is known, so that a receiver can tell a lost,
// doubled or reordered byte from a good one.
#pragma once
#include <cstdint>

namespace orvtest {

inline uint8_t patternByte(uint64_t i) {
    uint32_t x = static_cast<uint32_t>(i) * 2654435761u;
    return static_cast<uint8_t>((x >> 24) ^ (i >> 16));
}

}  // namespace orvtest

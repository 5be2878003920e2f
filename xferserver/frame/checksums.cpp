#include "frame/checksums.h"

namespace orv::xfer {

uint16_t crc16UpdateBlock(uint16_t crc, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) crc = crc16Update(crc, data[i]);
  return crc;
}

uint16_t crc16(const uint8_t* data, size_t count, uint16_t start) {
  // Feeding two zero bytes first moves the start into the direct form, where each data
  // byte enters at the top of the register and the trailing zeros are no longer needed.
  uint16_t crc = crc16Update(crc16Update(start, 0), 0);
  for (size_t i = 0; i < count; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFFu]);
  return crc;
}

uint32_t crc32UpdateBlock(uint32_t crc, const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) crc = crc32Update(crc, data[i]);
  return crc;
}

uint32_t crc32(const uint8_t* data, size_t count) {
  return ~crc32UpdateBlock(0xFFFFFFFFu, data, count);
}

uint8_t checksum8(const uint8_t* data, size_t count) {
  unsigned sum = 0;
  for (size_t i = 0; i < count; ++i) sum += data[i];
  return static_cast<uint8_t>(sum);
}

}  // namespace orv::xfer

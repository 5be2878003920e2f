#include "common/checksums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orv::xfer {
namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Checksums, TablesBeginAsPublished) {
    EXPECT_EQ(kCrc16Table[0], 0x0000);
    EXPECT_EQ(kCrc16Table[1], 0x1021);
    EXPECT_EQ(kCrc16Table[2], 0x2042);
    EXPECT_EQ(kCrc16Table[255], 0x1EF0);
    EXPECT_EQ(kCrc32Table[1], 0x77073096u);
    EXPECT_EQ(kCrc32Table[255], 0x2D02EF8Du);
}

// The catalogue check values over "123456789": CRC-16/XMODEM 0x31C3; starting the
// protocols' register at 0xFFFF gives CRC-16/AUG-CCITT 0xE5CC; CRC-32 (ZIP) 0xCBF43926.
TEST(Checksums, CheckValuesOverTheStandardString) {
    std::string check = "123456789";
    EXPECT_EQ(crc16(bytes(check), check.size()), 0x31C3);
    EXPECT_EQ(crc16(bytes(check), check.size(), kCrc16StartBplus), 0xE5CC);
    EXPECT_EQ(crc32(bytes(check), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc16(nullptr, 0), 0);
    EXPECT_EQ(crc32(nullptr, 0), 0u);
}

TEST(Checksums, OneShotEqualsRegisterStepsOverDataAndTwoZeros) {
    std::vector<uint8_t> data(1029);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (uint16_t start : {kCrc16StartXmodem, kCrc16StartBplus, uint16_t{0x1D0F}}) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{128}, size_t{1024}, data.size()}) {
            uint16_t stepped = crc16UpdateBlock(start, data.data(), n);
            stepped = crc16Update(crc16Update(stepped, 0), 0);
            EXPECT_EQ(crc16(data.data(), n, start), stepped) << "start " << start << " n " << n;
        }
    }
}

// The direct step that the engines run on the line gives the same check value from 0, and
// CRC-16/CCITT-FALSE 0x29B1 from 0xFFFF.
TEST(Checksums, DirectStepGivesTheCheckValue) {
    std::string check = "123456789";
    EXPECT_EQ(crc16StepBlock(0, bytes(check), check.size()), 0x31C3);
    EXPECT_EQ(crc16StepBlock(0xFFFF, bytes(check), check.size()), 0x29B1);
    std::vector<uint8_t> data(1029);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    EXPECT_EQ(crc16StepBlock(0, data.data(), data.size()), crc16(data.data(), data.size()));
}

// What a receiver relies on: the register over data plus the check bytes (high first) is
// 0 when intact and not 0 after any single-bit error.
TEST(Checksums, ReceiverRegisterIsZeroOnlyForIntactBlocks) {
    std::vector<uint8_t> block(128);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i ^ 0x5A);
    uint16_t check = crc16(block.data(), block.size());
    block.push_back(static_cast<uint8_t>(check >> 8));
    block.push_back(static_cast<uint8_t>(check));
    EXPECT_EQ(crc16UpdateBlock(0, block.data(), block.size()), 0);
    for (size_t bit = 0; bit < block.size() * 8; ++bit) {
        block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        EXPECT_NE(crc16UpdateBlock(0, block.data(), block.size()), 0) << "bit " << bit;
        block[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    }
}

TEST(Checksums, Crc32StepsChainAcrossCalls) {
    std::string text = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(crc32(bytes(text), text.size()), 0x414FA339u);
    uint32_t reg = crc32UpdateBlock(0xFFFFFFFFu, bytes(text), 10);
    reg = crc32UpdateBlock(reg, bytes(text) + 10, text.size() - 10);
    EXPECT_EQ(~reg, 0x414FA339u);
}

TEST(Checksums, EightBitSumWraps) {
    std::vector<uint8_t> data(128, 0xFF);
    EXPECT_EQ(checksum8(data.data(), data.size()), 0x80);  // 128 * 255 = 0x7F80
    EXPECT_EQ(checksum8(bytes("123456789"), 9), 0xDD);     // 477 = 0x1DD
}

}  // namespace
}  // namespace orv::xfer

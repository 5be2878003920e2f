// Kermit packets in their basic form: SOH, printable length, sequence and type, data
// with control prefixing of all eight bits (image mode), a one-character block check.
#pragma once

#include <cstdint>
#include <string>

#include "xfer_services.h"

namespace orv::xfer::kermit {

inline constexpr uint8_t kSoh = 0x01;
inline constexpr int kMaxData = 91;  // LEN = tochar(data + 3) stays printable
inline constexpr uint16_t kCharTimeoutMs = 1000;

inline constexpr uint8_t tochar(int x) { return static_cast<uint8_t>(x + 32); }
inline constexpr int unchar(uint8_t c) { return c - 32; }
inline constexpr uint8_t ctl(uint8_t c) { return c ^ 0x40; }

// The type 1 block check over LEN, SEQ, TYPE and the data characters.
uint8_t blockCheck(const uint8_t* chars, int count);
// The type 3 block check: a 16-bit CRC over the same characters, as three characters.
uint16_t crcCheck(const uint8_t* chars, int count);
// The check characters of a packet for checkType 1 or 3.
std::string checkChars(const uint8_t* chars, int count, int checkType);
inline int checkLength(int checkType) { return checkType == 3 ? 3 : 1; }

// Appends the encoded form of one file byte: a byte whose low seven bits are a control
// character, DEL or the prefix goes behind the prefix (controls and DEL flipped by ctl).
void encodeByte(uint8_t byte, uint8_t prefix, std::string& out);
// Decodes packet data; the prefix is always "#" on the way in.
std::string decodeData(const std::string& data);

// What one side announces in its send-init data, and what the other side takes of it.
struct Params {
    int maxl = 80;  // longest packet the announcing side accepts
    int time = 10;  // seconds it waits before it resends
    int npad = 0;
    uint8_t padc = 0;
    uint8_t eol = '\r';
    uint8_t qctl = '#';
    int checkType = 1;  // block check offered: 1, or 3 (CRC)
};

// Our own send-init data: MAXL 94, TIME 10, NPAD 0, PADC NUL, EOL CR, QCTL "#", no
// eighth-bit prefixing ("N"), block check 3. The CRC is offered because the one-character
// check lets one damaged packet in 64 through as good, and with it a damaged file.
std::string ownSendInit();
// The other side's send-init data; senderDefaults applies a sender's two defaults
// (EOL 0 means line feed, QCTL NUL means "#").
Params parseSendInit(const std::string& data, bool senderDefaults);

// The check both sides use once the send-init exchange is done: 3 when both offered it.
inline int agreedCheck(const Params& peer) { return peer.checkType == 3 ? 3 : 1; }

// Builds a whole packet as sent: padding, SOH, LEN, SEQ, TYPE, data, check, EOL.
std::string buildPacket(const Params& peer, int seq, char type, const std::string& data, int checkType = 1);

struct Packet {
    char type = 0;  // 0: none (bad check, cancel, or nothing came in time)
    int seq = 0;
    std::string data;  // still encoded
};

// Bytes from the line, a block at a time when the service table offers blocks: a call
// per character would cost more than the packet work itself.
class LineInput {
public:
    explicit LineInput(const XferServices& s) : s_(s) {}
    int get(uint16_t timeoutMs);  // 0..255, or -1 on timeout or cancel
    void drop() { at_ = count_ = 0; }
    const XferServices& services() const { return s_; }

private:
    const XferServices& s_;
    uint8_t buffer_[4096];
    int at_ = 0, count_ = 0;
};

// Reads one packet. Waits for SOH at most waitMs (waiting without limit would hang when
// both sides lose a packet); inside a packet a late character reads as 0xFF.
Packet readPacket(LineInput& in, uint32_t waitMs, int checkType = 1);

// Sends a packet byte by byte through the service table (block form when offered).
bool sendPacket(const XferServices& s, const std::string& packet);

}  // namespace orv::xfer::kermit

// What the ZMODEM sender and receiver share: frame types and characters, the per-run link
// state, and the layers below the two engines (buffered port access, ZDLE escaping,
// subpackets, headers). Everything of one run lives in one Link, so two transfers can run
// in one process.
#pragma once

#include <cstdint>

#include "protocols/xfer_services.h"

namespace orv::xfer::zmodem {

// Frame types.
enum : int {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZFERR = 12,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
};

// Results besides frame types and data bytes; none of them is a frame type or a byte.
inline constexpr int kError = -1;
inline constexpr int kTimeout = -2;
inline constexpr int kEndMark = 0x100;  // escaped-character reader: kEndMark | end character
inline constexpr int kGotCan = 0x200;   // escaped-character reader: ZDLE and four CAN

inline constexpr uint8_t kZpad = '*';
inline constexpr uint8_t kZdle = 0x18;
inline constexpr uint8_t kCan = 0x18;
inline constexpr uint8_t kBs = 0x08;
inline constexpr uint8_t kXon = 0x11;
inline constexpr uint8_t kXoff = 0x13;
inline constexpr uint8_t kBinary16 = 'A';
inline constexpr uint8_t kHex = 'B';
inline constexpr uint8_t kBinary32 = 'C';
inline constexpr uint8_t kZcrce = 'h';  // end of frame, header follows
inline constexpr uint8_t kZcrcg = 'i';  // frame goes on, no answer
inline constexpr uint8_t kZcrcq = 'j';  // frame goes on, ZACK expected
inline constexpr uint8_t kZcrcw = 'k';  // end of frame, ZACK expected
inline constexpr uint8_t kZrub0 = 'l';  // stands for 0x7F
inline constexpr uint8_t kZrub1 = 'm';  // stands for 0xFF

// ZRINIT capabilities in ZF0.
inline constexpr uint8_t kCanFullDuplex = 0x01;
inline constexpr uint8_t kCanOverlapIo = 0x02;
inline constexpr uint8_t kCanBreak = 0x04;
inline constexpr uint8_t kCanCrc32 = 0x20;

// Header bytes: positions least significant first; flags with ZF0 as the fourth.
inline constexpr int kZf0 = 3;

inline constexpr int kFileInfoLength = 1024;
// Data subpackets of up to 8 KiB are taken: the invitation offers an unlimited buffer.
inline constexpr int kDataBufferLength = 8192;
inline constexpr int kAttnLength = 32;

struct Link {
    const XferServices* services = nullptr;
    int timeoutSeconds = 10;    // every header and character read
    bool sendCrc32 = false;     // the receiver's ZRINIT offered CRC-32
    bool receiveCrc32 = false;  // the last header read was of kind "C"
    uint8_t lastSent = 0;       // for the CR-after-at-sign escape
    uint8_t rxHeader[4] = {};   // the four bytes of the last good header
    int rxLength = 0;           // length of the last good subpacket
    uint8_t attn[kAttnLength] = {};
    int attnLength = 0;
    // The last exchange of a transfer reads one byte per call, so that nothing that follows
    // the protocol on the line is taken from the port ahead of need.
    bool exactReads = false;
    int pushedBack = -1;  // one character given back to the reader, or -1

    int inPos = 0, inEnd = 0;
    int lastBlock = 0;  // bytes the last block read brought
    int outLength = 0;
    uint8_t in[65536];
    uint8_t out[16384 + 64];  // room for one escaped byte pair past the flush mark
};

// Port access through the link's buffers (zmodem_port.cpp).
int readRaw(Link& link, uint16_t timeoutMs);  // 0..255 or kTimeout
void pushBack(Link& link, uint8_t byte);      // the next readRaw returns it
// Inside a subpacket, with the read-ahead used up: when the last block read was short
// and nothing more has come (we have caught up with the line), waits a millisecond
// before the next read. The data
// needs no answer until the subpacket ends, and the next read then takes a large block
// instead of waking for every small write of the sender, which costs both sides more
// than the data itself.
inline constexpr int kGatherBelow = 4096;
void awaitMore(Link& link);
void sendRaw(Link& link, uint8_t byte);
void sendRawBlock(Link& link, const uint8_t* data, int count);
void flushOut(Link& link);
// Whether the output buffer goes out before another subpacket of up to `count` data
// bytes would fit in it (or it went out already, as after a frame end).
bool outputDueBefore(const Link& link, int count);
void drainOut(Link& link);    // flushes, then waits until the port has sent it all
void discardOut(Link& link);  // what has not gone out yet is thrown away
bool inputWaiting(Link& link);
void discardInput(Link& link);  // the read-ahead and the port's receive queue
void sayMessage(Link& link, const char* text);
bool cancelled(Link& link);
bool lineGone(Link& link);  // the line hung up: no answer can come
uint16_t headerTimeoutMs(const Link& link);

// ZDLE escaping and subpackets (zmodem_zdle.cpp).
void sendEscaped(Link& link, const uint8_t* data, int count);
void sendSubpacket(Link& link, const uint8_t* data, int count, uint8_t end);
int readEscaped(Link& link);  // data byte, kEndMark | end, kGotCan, kTimeout or kError
// The end character that closed it, kTimeout, ZCAN or kError; the length is in rxLength.
int readSubpacket(Link& link, uint8_t* buffer, int capacity);

// Headers (zmodem_headers.cpp).
void sendHexHeader(Link& link, int type, const uint8_t bytes[4]);
void sendBinaryHeader(Link& link, int type, const uint8_t bytes[4]);
// A frame type, kTimeout, ZCAN or kError; the four bytes are in rxHeader.
int readHeader(Link& link);
void positionBytes(uint32_t position, uint8_t bytes[4]);
uint32_t rxPosition(const Link& link);

// Timeouts: the sender's T from the port speed, in whole seconds.
int senderTimeoutSeconds(uint16_t portSpeed);
// Characters a header search may skip before it gives up.
int garbageLimit(uint16_t portSpeed);

// Ten CAN and ten BS: stops the far side.
void sendAbort(Link& link);

}  // namespace orv::xfer::zmodem

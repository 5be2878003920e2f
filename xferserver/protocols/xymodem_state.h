// What the XMODEM-family routines share while one of them runs: the option flags, the
// block buffer and the file. One record per run, so a sender and a receiver can run in
// one process.
#pragma once

#include "protocols/xfer_services.h"

#include <cstdint>

namespace orv::xfer::xy {

inline constexpr uint8_t SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, BS = 0x08, NAK = 0x15, CAN = 0x18, SUB = 0x1A;
inline constexpr uint8_t kStartCrc = 'C', kStartStreaming = 'G';

inline constexpr int kMaxAttempts = 10;
inline constexpr uint16_t kAnswerMs = 6000;     // an ACK, an EOT's ACK, a block 0 in streaming
inline constexpr uint16_t kByteMs = 1000;       // each byte inside a block
inline constexpr uint16_t kStartPollMs = 1000;  // the sender waiting for a start character
inline constexpr int kFirstCharSeconds = 6;     // a receiver waiting for a block
inline constexpr int kEotTries = 6;
inline constexpr uint32_t kSmallBlockTail = 896;  // this little left: 128-byte blocks
inline constexpr int32_t kUnknownRemaining = 2000000000;
// How long a sender lets a receiver be before it replies to the receiver's answer; see
// Run::replyPauseMs.
inline constexpr uint16_t kSettleMs = 5;
inline constexpr uint16_t kRetryPauseMs = 2;

// Results of reading a block, besides a block number 0..255.
inline constexpr int kEndOfFile = -2;
inline constexpr int kFailed = -1;

struct Options {
    bool crc = false;
    bool batch = false;
    bool streaming = false;
    bool bigBlocks = false;  // 1024-byte blocks when sending
};

struct Run {
    const XferServices& s;
    Options opt;
    bool starting = false;
    uint8_t buffer[1025 + 1] = {};  // a block (or the header), NUL after it for parsing
    int blockSize = 128;
    int32_t remaining = kUnknownRemaining;
    int fd = -1;
    // Some receivers empty their input right after each answer they send, trusting the line
    // to take longer than that to bring the reply (lrzsz's rx and rb do, after every ACK,
    // NAK and start character). On a pty the kernel may run the sender between their
    // write and their purge, and the reply is lost: the receiver then waits out its
    // timeout. So a reply to a start character and every EOT wait kSettleMs first; the
    // blocks after an ACK go at once until a block has needed a second attempt, then
    // they wait too (replyPauseMs, kRetryPauseMs), for the rest of the run.
    uint16_t replyPauseMs = 0;
    bool replyToStart = false;  // a start character was just taken: the next block waits
    // A receiver's look-ahead: the first byte of a block, read where an EOT or its echo was
    // awaited, and handed to the block reader instead of being lost (-1: none).
    int held = -1;
    // The number of the last block of the file just received (-1: none): the sender
    // repeats it when our ACK was lost, and a receiver waiting for the next header
    // acknowledges it again.
    int lastBlock = -1;

    Run(const XferServices& services, Options options) : s(services), opt(options) {}
    // A line that hung up ends every wait as Cancel does: no answer can come.
    bool cancelled() const {
        return s.line.cancelled(s.line.context) != 0 || (s.line.lineGone && s.line.lineGone(s.line.context) != 0);
    }
    int read(uint16_t ms) const { return s.line.readByte(s.line.context, ms); }
    // The held byte if there is one, else a byte read within ms.
    int first(uint16_t ms) {
        int b = held;
        held = -1;
        return b >= 0 ? b : read(ms);
    }
    // Keeps b for the block reader when it starts a block; true if it did.
    bool holdBlockStart(int b) {
        if (b != SOH && b != STX) return false;
        held = b;
        return true;
    }
    void send(uint8_t b) const { s.line.sendByte(s.line.context, b); }
    void message(const char* text) const { s.reports.message(s.reports.context, text); }
    void settle(uint16_t atLeast) const {
        uint16_t ms = replyPauseMs > atLeast ? replyPauseMs : atLeast;
        if (ms) s.line.sleepMs(s.line.context, ms);
    }
    void closeFile();
};

// Blocks (xymodem_block.cpp).
bool sendBlock(Run& run, const uint8_t* data, int number, int size);
int readBlock(Run& run, int firstCharSeconds);
bool receiveBlock0(Run& run, int firstCharSeconds);
void sendCancelSequence(const Run& run);

// The YMODEM header (ymodem_header.cpp). buildHeader fills 128 bytes from a file's
// name and attributes; false when the file cannot be opened.
bool buildHeader(const char* path, const char* announcedName, uint8_t* block128);
// The announced name (bounded, NUL-terminated into name) and the size, or -1 when the
// header gives none.
long parseHeader(const uint8_t* block, int blockSize, char* name, int nameSize);

// The two directions (xymodem_send.cpp, xymodem_receive.cpp).
int sendFiles(const XferServices& services, Options options);
int receiveXmodem(const XferServices& services, Options options);
int receiveYmodem(const XferServices& services, Options options);

}  // namespace orv::xfer::xy

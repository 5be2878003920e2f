// Blocks on the line: header (SOH 128 / STX 1024), number, 255 - number, data, then the
// 8-bit sum or the CRC-16 high byte first.
#include "common/checksums.h"
#include "protocols/xymodem_state.h"

#include <unistd.h>

namespace orv::xfer::xy {
namespace {

constexpr int XON = 0x11, XOFF = 0x13;

// The receiver's answer to a block. XON and XOFF are passed over: a terminal line that
// does its own flow control (a pty whose reader has IXOFF set) puts them in between,
// and taking one for noise would make the sender ignore the ACK behind it.
int readAnswer(Run& run) {
    int b;
    do b = run.read(kAnswerMs);
    while (b == XON || b == XOFF);
    return b;
}

// What the sender does with one answer byte; Noise means keep listening.
enum class Answer { Done, Retry, Fail, Noise };

Answer judgeAnswer(Run& run, int b, bool afterCan) {
    switch (b) {
    case ACK: run.starting = false; return Answer::Done;
    case -1: run.message("Timeout on sector ACK"); return Answer::Retry;
    case NAK: run.message("Received NAK on sector"); return Answer::Retry;
    case kStartCrc:
        // The receiver asks for CRC: only believed while block 0 awaits its answer.
        if (run.starting) run.opt.crc = true;
        return Answer::Retry;
    case CAN:
        if (afterCan) {
            run.message("Canceled");
            return Answer::Fail;
        }
        return Answer::Noise;
    case SOH: run.message("Receive overflow"); return Answer::Noise;
    default: return Answer::Noise;
    }
}

// After line noise: ignore everything (ACK too, it may be noise) until a timeout, a NAK
// or "C", or two CAN in a row.
Answer skipNoise(Run& run, bool afterCan) {
    for (;;) {
        int b = run.read(kAnswerMs);
        if (b == -1) return Answer::Retry;
        if (b == NAK || b == kStartCrc || (b == CAN && afterCan)) return judgeAnswer(run, b, afterCan);
        afterCan = b == CAN;
    }
}

int frameBlock(const Run& run, const uint8_t* data, int number, int size, uint8_t* out) {
    int n = 0;
    out[n++] = size == 1024 ? STX : SOH;
    out[n++] = static_cast<uint8_t>(number);
    out[n++] = static_cast<uint8_t>(255 - (number & 0xFF));
    for (int i = 0; i < size; ++i) out[n++] = data[i];
    if (run.opt.crc) {
        uint16_t crc = crc16(data, static_cast<size_t>(size));
        out[n++] = static_cast<uint8_t>(crc >> 8);
        out[n++] = static_cast<uint8_t>(crc);
    } else {
        out[n++] = checksum8(data, static_cast<size_t>(size));
    }
    return n;
}

// Reads count bytes, each within kByteMs; false on a timeout.
bool readExactly(Run& run, uint8_t* into, int count) {
    int have = 0;
    while (have < count) {
        int got = run.s.line.readBytes(run.s.line.context, into + have, count - have, kByteMs);
        if (got <= 0) return false;
        have += got;
    }
    return true;
}

// The rest of a block whose header byte was seen. The whole block is read before it is
// judged, so a bad one leaves no tail on the line to be taken for more blocks.
int readBlockBody(Run& run, int header) {
    int size = header == STX ? 1024 : 128;
    int number = run.read(kByteMs);
    int complement = run.read(kByteMs);
    uint8_t check[2];
    int checkSize = run.opt.crc ? 2 : 1;
    if (!readExactly(run, run.buffer, size) || !readExactly(run, check, checkSize)) {
        run.message("Timeout");
        return kFailed;
    }
    if (number < 0 || complement < 0 || number + complement != 255) {
        run.message("Sector number garbled");
        return kFailed;
    }
    if (run.opt.crc) {
        uint16_t crc = crc16(run.buffer, static_cast<size_t>(size));
        if (check[0] != (crc >> 8) || check[1] != (crc & 0xFF)) {
            run.message("CRC error");
            return kFailed;
        }
    } else if (check[0] != checksum8(run.buffer, static_cast<size_t>(size))) {
        run.message("Checksum error");
        return kFailed;
    }
    run.blockSize = size;
    run.buffer[size] = 0;
    return number;
}

void giveUp(Run& run) {
    run.message("Transfer ERROR!");
    sendCancelSequence(run);
    run.s.line.drain(run.s.line.context);
}

}  // namespace

void sendCancelSequence(const Run& run) {
    for (int i = 0; i < 10; ++i) run.send(CAN);
    for (int i = 0; i < 10; ++i) run.send(BS);
    run.send(0);
}

void Run::closeFile() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool sendBlock(Run& run, const uint8_t* data, int number, int size) {
    uint8_t frame[1024 + 5];
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (attempt > 0) run.replyPauseMs = kRetryPauseMs;
        if (!run.opt.streaming || run.starting) run.settle(run.replyToStart ? kSettleMs : 0);
        run.replyToStart = false;
        int n = frameBlock(run, data, number, size, frame);
        // Stale bytes go before the block, not after it: a fast receiver's ACK may already
        // be here by the time the block has drained.
        run.s.line.flushReceive(run.s.line.context);
        run.s.line.sendBytes(run.s.line.context, frame, n);
        if (run.opt.streaming) {
            if (!run.starting) return true;
            // Block 0 in streaming: only a CAN within the wait refuses it.
            if (run.read(kAnswerMs) == CAN) return false;
            run.starting = false;
            return true;
        }
        run.s.line.drain(run.s.line.context);
        int b = readAnswer(run);
        Answer a = judgeAnswer(run, b, false);
        if (a == Answer::Noise) a = skipNoise(run, b == CAN);
        if (a == Answer::Done) return true;
        if (a == Answer::Fail) return false;
    }
    run.message("Too many errors");
    return false;
}

int readBlock(Run& run, int firstCharSeconds) {
    bool afterCan = false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        int c = run.first(static_cast<uint16_t>(firstCharSeconds * 1000));
        if (c == CAN) {
            if (afterCan) {
                run.message("Sender Ymodem-G Canceled");
                return kFailed;
            }
            afterCan = true;
            continue;  // a lone CAN may be noise: counts, nothing is sent
        }
        afterCan = false;
        if (c == SOH || c == STX) {
            int number = readBlockBody(run, c);
            if (number >= 0) {
                run.starting = false;
                return number;
            }
        } else if (c == EOT) {
            if (!run.opt.batch && !run.opt.streaming) return kEndOfFile;
            // YMODEM ends a file with its own handshake after the last block; an EOT here is
            // a late one and only needs its ACK. What follows it may already be a block.
            run.send(ACK);
            if (run.holdBlockStart(run.read(kByteMs))) continue;
        } else if (!run.starting) {
            run.message("Timeout");
        }
        run.s.line.flushReceive(run.s.line.context);
        run.send(run.starting ? (run.opt.crc ? kStartCrc : NAK) : NAK);
    }
    giveUp(run);
    return kFailed;
}

bool receiveBlock0(Run& run, int firstCharSeconds) {
    run.s.reports.resetProgress(run.s.reports.context);
    bool afterCan = false;
    bool ask = true;  // the attempt starts with a start character
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (ask && run.held < 0) run.send(run.opt.streaming ? kStartStreaming : kStartCrc);
        ask = true;
        int c = run.first(static_cast<uint16_t>(firstCharSeconds * 1000));
        if (c == CAN) {
            if (afterCan) {
                run.message("Sender Ymodem-G Canceled");
                return false;
            }
            afterCan = true;
            continue;
        }
        afterCan = false;
        if (c == SOH || c == STX) {
            // Only block 0 is a header. The previous file's last block again means that our
            // ACK of it was lost: it is acknowledged again (not written), and its EOT follows.
            // Any other block is one of a file whose header was lost: a streaming sender
            // never repeats it, so the batch cannot go on.
            int number = readBlockBody(run, c);
            if (number == 0) {
                run.starting = false;
                run.lastBlock = -1;
                return true;
            }
            if (number > 0 && number == run.lastBlock) {
                run.send(ACK);
                ask = false;
                continue;
            }
            if (number > 0 && run.opt.streaming) {
                run.message("Out of sync");
                break;
            }
        } else if (c == EOT) {
            run.send(ACK);  // the previous file's late EOT
            // A sender that took the ACK goes on with the next header at once.
            if (run.holdBlockStart(run.read(kByteMs))) continue;
        } else if (!run.starting) {
            run.message("Timeout");
        }
        run.s.line.flushReceive(run.s.line.context);
        run.send(NAK);
    }
    giveUp(run);
    return false;
}

}  // namespace orv::xfer::xy

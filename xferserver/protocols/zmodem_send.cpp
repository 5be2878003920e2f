// The ZMODEM batch sender: ZRQINIT until ZRINIT, ZFILE with the file information, the
// data streamed in ZCRCG subpackets with ZRPOS recovery, ZEOF, and ZFIN with "OO".
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "protocols/zmodem.h"
#include "protocols/zmodem_files.h"
#include "protocols/zmodem_link.h"

namespace orv::xfer::zmodem {

namespace {

constexpr int kMaxBlock = 1024;
constexpr int kMinBlock = 64;
constexpr int kSyncRetries = 8;

enum class Outcome { Done, Failed, Skipped, Abort };  // Abort: the whole send fails

struct Sender {
    Link link;
    FileReader file;
    uint32_t bytesDone = 0;
    int blockLength = kMaxBlock;
    int goodBlocks = 0;
    bool crcCached = false;
    uint32_t crcPosition = 0, crcValue = 0;
    uint8_t block[kMaxBlock];
    uint8_t info[kFileInfoLength];
};

const uint8_t kZero[4] = {0, 0, 0, 0};

const XferServices& services(Sender& s) { return *s.link.services; }

void reportProgress(Sender& s, uint16_t blockSize) {
    if (services(s).reports.progress) services(s).reports.progress(services(s).reports.context, s.bytesDone, blockSize);
}

// The name the receiver is told: no local directories go out with it.
const char* baseName(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    if (base == name)
        if (const char* colon = std::strrchr(name, ':')) base = colon + 1;
    return base;
}

void buildFileInfo(Sender& s, const char* destName) {
    std::memset(s.info, 0, sizeof s.info);
    const char* name = baseName(destName);
    std::snprintf(reinterpret_cast<char*>(s.info), sizeof s.info - 1, "%s %lu %lo", name,
                  static_cast<unsigned long>(s.file.size), static_cast<unsigned long>(s.file.modified));
    size_t nameLength = std::min(std::strlen(name), sizeof s.info - 2);
    s.info[nameLength] = 0;
}

// ZRQINIT until the receiver's ZRINIT: whether it came.
bool awaitReceiver(Sender& s) {
    Link& link = s.link;
    sendHexHeader(link, ZRQINIT, kZero);
    for (int i = 0; i < 10; ++i) {
        switch (readHeader(link)) {
        case ZRINIT: link.sendCrc32 = (link.rxHeader[kZf0] & kCanCrc32) != 0; return true;
        case ZCHALLENGE: {
            uint8_t echo[4];
            std::memcpy(echo, link.rxHeader, 4);
            sendBinaryHeader(link, ZACK, echo);
            break;
        }
        case ZCOMMAND: sendBinaryHeader(link, ZRQINIT, kZero); break;
        case ZRQINIT:
            if (link.rxHeader[kZf0] == ZCOMMAND) break;  // a command offered to us: not taken
            sendHexHeader(link, ZNAK, kZero);
            break;
        case kTimeout:
        case ZCAN: return false;
        default: sendHexHeader(link, ZNAK, kZero); break;
        }
    }
    return false;
}

void restartAt(Sender& s, uint32_t position) {
    seekFile(s.file, std::min(position, s.file.size));
    s.bytesDone = std::min(position, s.file.size);
    reportProgress(s, 0);
}

// Reads what waits on the line between subpackets: true when the receiver has started
// a header (ZPAD) or is cancelling (CAN).
bool receiverSpeaks(Sender& s) {
    while (inputWaiting(s.link)) {
        int c = readRaw(s.link, static_cast<uint16_t>(s.link.timeoutSeconds));
        if (c == kCan || c == kZpad) {
            pushBack(s.link, static_cast<uint8_t>(c));
            return true;
        }
    }
    return false;
}

enum class Sync { Resume, Done, Skipped, Failed };

// What both waits for an answer do with a timeout, the receiver ending, or a header
// they do not expect; nothing when the wait goes on.
std::optional<Sync> otherAnswer(Link& link, int header, int& retries) {
    switch (header) {
    case kTimeout:
        sayMessage(link, "Timeout");
        // Nothing came for T seconds, so there is nothing stale to flush; flushing here
        // would throw away the receiver's own retry, which it sends when its timeout ends
        // at about the same moment as ours.
        if (retries-- > 0) return std::nullopt;
        sayMessage(link, "Error");
        return Sync::Failed;
    case ZCAN:
    case ZABORT:
    case ZFIN: sayMessage(link, "Error"); return Sync::Failed;
    default:
        sayMessage(link, "Unknown packet received");
        sendBinaryHeader(link, ZNAK, kZero);
        return std::nullopt;
    }
}

Sync synchronise(Sender& s) {
    Link& link = s.link;
    int retries = kSyncRetries;
    for (;;) {
        int h = readHeader(link);
        switch (h) {
        case ZRPOS:
            restartAt(s, rxPosition(link));
            sayMessage(link, "Resending");
            s.blockLength = std::max(kMinBlock, s.blockLength / 2);
            s.goodBlocks = 0;
            return Sync::Resume;
        case ZACK: return Sync::Resume;
        case ZRINIT: return Sync::Done;  // the receiver already has the whole file
        case ZSKIP: sayMessage(link, "Skipping file"); return Sync::Skipped;
        default:
            if (std::optional<Sync> end = otherAnswer(link, h, retries)) return *end;
            continue;
        }
    }
}

// ZEOF and its answer.
Sync endOfFile(Sender& s) {
    Link& link = s.link;
    int retries = kSyncRetries;
    // What waits now is stale; the answer to ZEOF must not be flushed away with it.
    discardInput(link);
    uint8_t position[4];
    positionBytes(s.bytesDone, position);
    sendBinaryHeader(link, ZEOF, position);
    for (;;) {
        int h = readHeader(link);
        switch (h) {
        case ZRINIT: return Sync::Done;
        case ZACK:
            positionBytes(s.bytesDone, position);
            sendBinaryHeader(link, ZEOF, position);
            continue;
        case ZRPOS:
            restartAt(s, rxPosition(link));
            sayMessage(link, "Resending");
            return Sync::Resume;
        case ZSKIP:
            sayMessage(link, "Skipping file");
            sayMessage(link, "Skipping file...");
            return Sync::Skipped;
        default:
            if (std::optional<Sync> end = otherAnswer(link, h, retries)) return *end;
            continue;
        }
    }
}

// Streams the file from bytesDone: true when the receiver has it all.
bool sendData(Sender& s) {
    Link& link = s.link;
    s.blockLength = kMaxBlock;
    s.goodBlocks = 0;
    // Only a header (ZPAD) or a cancel (CAN) among what waits calls for synchronising; the
    // XON that trails the receiver's last hex header does not.
    bool mustSync = receiverSpeaks(s);
    for (;;) {
        if (mustSync) {
            Sync r = synchronise(s);
            if (r == Sync::Done) return true;
            if (r != Sync::Resume) return false;
            if (receiverSpeaks(s)) continue;
        }
        uint8_t position[4];
        positionBytes(s.bytesDone, position);
        sendBinaryHeader(link, ZDATA, position);
        // The sender streams: the line is only looked at between subpackets.
        bool atEnd = false;
        for (;;) {
            if (cancelled(link)) {
                sendAbort(link);
                return false;
            }
            int n = readFromFile(s.file, s.block, s.blockLength);
            atEnd = n < s.blockLength;
            sendSubpacket(link, s.block, n, atEnd ? kZcrce : kZcrcg);
            s.bytesDone += static_cast<uint32_t>(n);
            reportProgress(s, static_cast<uint16_t>(s.blockLength));
            if (s.blockLength < kMaxBlock && ++s.goodBlocks > 5) s.blockLength = std::min(kMaxBlock, s.blockLength * 2);
            // Subpackets collect in the output buffer: what the receiver says is looked at
            // before they go out, and until then nothing has changed on the line.
            if (outputDueBefore(link, s.blockLength) && receiverSpeaks(s)) {
                discardOut(link);
                mustSync = true;
                break;
            }
            if (atEnd) {
                mustSync = false;
                break;
            }
        }
        if (mustSync) continue;
        Sync r = endOfFile(s);
        if (r == Sync::Done) return true;
        if (r != Sync::Resume) return false;
        mustSync = receiverSpeaks(s);
    }
}

uint16_t quietWaitMs(const Link& link) {
    uint32_t speed = link.services->line.portSpeed;
    uint32_t frameMs = speed ? (kFileInfoLength + 64) * 10u * 1000u / speed : 0;
    return static_cast<uint16_t>(std::min<uint32_t>(link.timeoutSeconds + frameMs, 60000));
}

// ZFILE and what the receiver answers to it.
Outcome offerFile(Sender& s) {
    Link& link = s.link;
    bool resend = true;
    for (;;) {
        if (resend) {
            sendBinaryHeader(link, ZFILE, kZero);
            sendSubpacket(link, s.info, kFileInfoLength, kZcrcw);
        }
        resend = true;
        int h = readHeader(link);
        switch (h) {
        case ZRINIT: {
            // Perhaps the receiver did not get ZFILE; wait for the line to go quiet unless it
            // starts another header. Quiet means for T milliseconds plus the time ZFILE itself
            // takes on the line: a receiver answers only once the whole frame is in, and a
            // shorter wait resends ZFILE to a receiver that has it (its second ZRPOS then
            // restarts the data).
            int c;
            while ((c = readRaw(link, quietWaitMs(link))) != kTimeout) {
                if ((c & 0x7F) == kZpad) {
                    pushBack(link, static_cast<uint8_t>(c));
                    resend = false;
                    break;
                }
            }
            continue;
        }
        case ZSKIP: return Outcome::Skipped;
        case ZRPOS:
            restartAt(s, rxPosition(link));
            discardInput(link);
            return sendData(s) ? Outcome::Done : Outcome::Failed;
        case kTimeout:
        case ZCAN: return Outcome::Abort;
        default: {
            // ZCRC: the receiver asks for the CRC-32 of the first n bytes (all for 0).
            uint32_t count = rxPosition(link);
            if (!s.crcCached || s.crcPosition != count) {
                s.crcValue = fileCrc32(s.file, count);
                s.crcPosition = count;
                s.crcCached = true;
            }
            uint8_t crc[4];
            positionBytes(s.crcValue, crc);
            sendBinaryHeader(link, ZCRC, crc);
            resend = false;
            continue;
        }
        }
    }
}

void reportFile(Sender& s, bool done) {
    auto report = done ? services(s).reports.fileDone : services(s).reports.fileFailed;
    if (report) report(services(s).reports.context);
}

int finishBatch(Sender& s) {
    Link& link = s.link;
    link.exactReads = true;
    for (;;) {
        sendBinaryHeader(link, ZFIN, kZero);
        int h = readHeader(link);
        if (h == ZFIN) {
            sendRaw(link, 'O');
            sendRaw(link, 'O');
            drainOut(link);
            return 0;
        }
        if (h == kTimeout || h == ZCAN) return 0;
    }
}

int sendBatch(Sender& s) {
    const XferServices& services = *s.link.services;
    for (;;) {
        char source[kNameBufferSize] = {};
        char dest[kNameBufferSize] = {};
        if (services.reports.fileStartsSend) services.reports.fileStartsSend(services.reports.context, source, dest);
        source[kNameBufferSize - 1] = dest[kNameBufferSize - 1] = 0;
        if (!source[0] || !openForReading(s.file, source)) break;
        if (services.reports.totalSize) services.reports.totalSize(services.reports.context, s.file.size);
        buildFileInfo(s, dest[0] ? dest : source);
        s.crcCached = false;
        s.bytesDone = 0;
        if (!awaitReceiver(s)) {
            closeFile(s.file);
            reportFile(s, false);
            return 1;
        }
        if (cancelled(s.link)) {
            sendAbort(s.link);
            closeFile(s.file);
            reportFile(s, false);
            return 1;
        }
        Outcome outcome = offerFile(s);
        closeFile(s.file);
        // A cancelled send has told the receiver so with CAN; nothing more goes out.
        if (outcome == Outcome::Abort || cancelled(s.link)) {
            reportFile(s, false);
            return 1;
        }
        if (outcome != Outcome::Skipped) reportFile(s, outcome == Outcome::Done);
    }
    return finishBatch(s);
}

}  // namespace

}  // namespace orv::xfer::zmodem

namespace orv::xfer {

int zmodemSend(const XferServices& services) {
    using namespace zmodem;
    auto sender = std::make_unique<Sender>();
    sender->link.services = &services;
    sender->link.timeoutSeconds = senderTimeoutSeconds(services.line.portSpeed);
    int result = sendBatch(*sender);
    drainOut(sender->link);  // nothing we wrote stays behind in our buffer
    return result;
}

}  // namespace orv::xfer

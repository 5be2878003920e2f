// The ZMODEM batch receiver: ZRINIT invitations, ZFILE, the data at the position asked
// for with ZRPOS, ZEOF, and ZFIN answered with ZFIN until "OO".
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/received_name.h"
#include "protocols/zmodem.h"
#include "protocols/zmodem_files.h"
#include "protocols/zmodem_link.h"

namespace orv::xfer::zmodem {

namespace {

constexpr int kFileRetries = 20;
constexpr int kInvitations = 16;
constexpr int kComplAnswers = 20;
constexpr uint8_t kAttnBreak = 0xDD;  // in Attn: a second's pause, then a second of break
constexpr uint8_t kAttnPause = 0xDE;  // in Attn: a second's pause

// Unwritable: skipped because it could not be created; the batch goes on but fails.
enum class FileEnd { Eof, Skipped, Unwritable, Failed };

struct Receiver {
    Link link;
    FileWriter file;
    int inviteHeader = ZRINIT;
    uint32_t position = 0;
    uint32_t bytesReceived = 0;
    uint8_t info[kFileInfoLength + 1];
    uint8_t data[kDataBufferLength];
};

const uint8_t kZero[4] = {0, 0, 0, 0};
// Buffer size 0 (no limit); full duplex, overlapped I/O, break, CRC-32.
const uint8_t kCapabilities[4] = {0, 0, 0, kCanFullDuplex | kCanOverlapIo | kCanBreak | kCanCrc32};

const XferServices& services(Receiver& r) { return *r.link.services; }

void sendPositionHeader(Receiver& r, int type, uint32_t value) {
    uint8_t bytes[4];
    positionBytes(value, bytes);
    sendHexHeader(r.link, type, bytes);
}

// Answers the sender's ZFIN with ours until its "OO".
void endSession(Receiver& r) {
    Link& link = r.link;
    sayMessage(link, "Ending file transfer");
    link.exactReads = true;
    for (int i = 0; i < 3; ++i) {
        sendHexHeader(link, ZFIN, kZero);
        if (readRaw(link, headerTimeoutMs(link)) == 'O') {
            readRaw(link, 1000);
            break;
        }
        if (lineGone(link)) break;  // the sender hung up after its ZFIN: the session is over
    }
}

// ZCOMMAND: acknowledged, never run. A remote peer may not start programs here.
void refuseCommand(Receiver& r) {
    for (int i = 0; i < kComplAnswers; ++i) {
        sendHexHeader(r.link, ZCOMPL, kZero);
        if (readHeader(r.link) == ZFIN) break;
    }
    endSession(r);
}

void storeAttn(Receiver& r) {
    Link& link = r.link;
    int n = 0;
    while (n < link.rxLength && n < kAttnLength && r.data[n] != 0) ++n;  // a C string on the line
    std::memcpy(link.attn, r.data, n);
    link.attnLength = n;
}

// One invitation round: ZFILE (its information read), ZCOMPL (the batch is over), ZCAN,
// or kError when the sender never came.
int invite(Receiver& r) {
    Link& link = r.link;
    for (int attempt = 0; attempt < kInvitations; ++attempt) {
        sendHexHeader(link, r.inviteHeader, kCapabilities);
        // A skip or a file error answers the last ZFILE once; a sender that asks again
        // (ZRQINIT) is invited as for any file.
        r.inviteHeader = ZRINIT;
        for (bool again = true; again;) {
            again = false;
            switch (readHeader(link)) {
            case ZSINIT:
                if (readSubpacket(link, r.data, kAttnLength) == kZcrcw) {
                    storeAttn(r);
                    sendPositionHeader(r, ZACK, 1);
                } else {
                    sendHexHeader(link, ZNAK, kZero);
                }
                again = true;
                break;
            case ZFILE:
                r.inviteHeader = ZRINIT;
                std::memset(r.info, 0, sizeof r.info);
                if (readSubpacket(link, r.info, kFileInfoLength) == kZcrcw) return ZFILE;
                sendHexHeader(link, ZNAK, kZero);
                again = true;
                break;
            case ZFIN: endSession(r); return ZCOMPL;
            case ZCOMPL: again = true; break;
            case ZCAN: return ZCAN;
            case ZFREECNT:
                sendPositionHeader(r, ZACK, 0xFFFFFFFFu);
                again = true;
                break;
            case ZCOMMAND:
                if (readSubpacket(link, r.data, kDataBufferLength) == kZcrcw) {
                    refuseCommand(r);
                    return ZCOMPL;
                }
                sendHexHeader(link, ZNAK, kZero);
                again = true;
                break;
            default: break;  // the next invitation
            }
        }
    }
    return kError;
}

// The announced name and size from the file information.
uint32_t parseFileInfo(Receiver& r, char* name) {
    const char* text = reinterpret_cast<const char*>(r.info);
    size_t nameLength = std::strlen(text);
    fitReceivedName(text, nameLength, name, kNameBufferSize);
    const char* attributes = nameLength < kFileInfoLength ? text + nameLength + 1 : "";
    if (*attributes) {
        long size = -1;
        if (std::sscanf(attributes, "%ld", &size) == 1 && size >= 0 && size < static_cast<long>(kUnknownSize))
            return static_cast<uint32_t>(size);
        return kUnknownSize;
    }
    for (char* p = name; *p; ++p)
        if (*p == '/') *p = '_';
    size_t n = std::strlen(name);
    if (n > 0 && name[n - 1] == '.') name[n - 1] = 0;
    return kUnknownSize;
}

void sendAttn(Receiver& r) {
    Link& link = r.link;
    const XferServices& s = services(r);
    for (int i = 0; i < link.attnLength; ++i) {
        uint8_t b = link.attn[i];
        if (b != kAttnBreak && b != kAttnPause) {
            sendRaw(link, b);
            continue;
        }
        flushOut(link);
        if (s.line.sleepMs) s.line.sleepMs(s.line.context, 1000);
        if (b == kAttnBreak && s.line.setBreak) {
            s.line.setBreak(s.line.context, 1);
            if (s.line.sleepMs) s.line.sleepMs(s.line.context, 1000);
            s.line.setBreak(s.line.context, 0);
        }
    }
    flushOut(link);
}

// A good subpacket: to the file and the progress.
bool takeSubpacket(Receiver& r) {
    int n = r.link.rxLength;
    if (!writeToFile(r.file, r.data, n)) return false;
    r.position += static_cast<uint32_t>(n);
    r.bytesReceived += static_cast<uint32_t>(n);
    if (services(r).reports.progress)
        services(r).reports.progress(services(r).reports.context, r.bytesReceived, static_cast<uint16_t>(n));
    return true;
}

enum class Next { Header, Zrpos, ZrposAfterAttn, Fail };

// Subpackets of one ZDATA frame until it ends or breaks.
Next readFrameData(Receiver& r, int& retries) {
    Link& link = r.link;
    for (;;) {
        int end = readSubpacket(link, r.data, kDataBufferLength);
        switch (end) {
        case kZcrce:
        case kZcrcg:
        case kZcrcq:
        case kZcrcw:
            if (!takeSubpacket(r)) return Next::Fail;
            retries = kFileRetries;
            if (end == kZcrcq || end == kZcrcw) sendPositionHeader(r, ZACK, r.position);
            if (end == kZcrcw) {
                sendRaw(link, kXon);
                flushOut(link);
            }
            if (end == kZcrce || end == kZcrcw) return Next::Header;
            continue;
        case kTimeout: --retries; return Next::Zrpos;
        case kError: --retries; return Next::ZrposAfterAttn;
        case ZCAN: return Next::Fail;
        default: return Next::Zrpos;
        }
    }
}

FileEnd receiveData(Receiver& r) {
    Link& link = r.link;
    r.position = 0;
    int retries = kFileRetries;
    Next next = Next::Zrpos;
    for (;;) {
        if (next == Next::Fail) return FileEnd::Failed;
        if (next != Next::Header) {
            if (retries <= 0) return FileEnd::Failed;
            if (next == Next::ZrposAfterAttn) {
                sendAttn(r);
                discardInput(link);
            }
            sendPositionHeader(r, ZRPOS, r.position);
        }
        next = Next::Zrpos;
        int h = readHeader(link);
        switch (h) {
        case ZDATA:
            if (rxPosition(link) == r.position) {
                next = readFrameData(r, retries);
            } else {
                --retries;
                next = Next::ZrposAfterAttn;
            }
            break;
        case ZEOF:
            if (rxPosition(link) != r.position) {
                // An end announced past what arrived: the sender hears our ZRPOS soon enough.
                retries = kFileRetries;
                next = Next::Header;
                break;
            }
            if (closeFile(r.file)) return FileEnd::Eof;
            r.inviteHeader = ZFERR;
            return FileEnd::Failed;
        case kTimeout:
        case ZNAK: --retries; break;
        case kError:
        case ZRINIT:
            --retries;
            next = Next::ZrposAfterAttn;
            break;
        case ZFILE: readSubpacket(link, r.data, kDataBufferLength); break;
        case ZSKIP: closeFile(r.file); return FileEnd::Skipped;
        default: return FileEnd::Failed;
        }
    }
}

FileEnd receiveFile(Receiver& r) {
    const XferServices& s = services(r);
    if (s.reports.resetProgress) s.reports.resetProgress(s.reports.context);
    r.bytesReceived = 0;
    char source[kNameBufferSize] = {};
    char dest[kNameBufferSize] = {};
    uint32_t size = parseFileInfo(r, source);
    std::memcpy(dest, source, sizeof dest);
    if (s.reports.fileStartsReceive) s.reports.fileStartsReceive(s.reports.context, source, dest);
    dest[kNameBufferSize - 1] = 0;
    if (s.reports.totalSize) s.reports.totalSize(s.reports.context, size);
    if (!dest[0] || !openForWriting(r.file, dest)) {
        if (s.reports.message) {
            std::string text = std::string("Cannot create ") + dest;
            s.reports.message(s.reports.context, text.c_str());
        }
        r.inviteHeader = ZSKIP;
        return FileEnd::Unwritable;
    }
    FileEnd end = receiveData(r);
    if (r.file.fd >= 0) closeFile(r.file);
    return end;
}

}  // namespace

}  // namespace orv::xfer::zmodem

namespace orv::xfer {

int zmodemReceive(const XferServices& services) {
    using namespace zmodem;
    auto receiver = std::make_unique<Receiver>();
    Receiver& r = *receiver;
    r.link.services = &services;
    bool fileLost = false;  // a file of the batch could not be written
    for (int got = invite(r);; got = invite(r)) {
        if (got == ZCOMPL || got != ZFILE) {
            drainOut(r.link);
            return got == ZCOMPL && !fileLost ? 0 : 1;
        }
        FileEnd end = receiveFile(r);
        fileLost |= end == FileEnd::Unwritable;
        if (end == FileEnd::Eof) {
            if (services.reports.fileDone) services.reports.fileDone(services.reports.context);
            continue;
        }
        if (services.reports.fileFailed) services.reports.fileFailed(services.reports.context);
        if (end == FileEnd::Failed) {
            // Stop the sender rather than leave it streaming into a line nobody reads.
            if (!cancelled(r.link)) sendAbort(r.link);
            drainOut(r.link);
            return 1;
        }
    }
}

}  // namespace orv::xfer

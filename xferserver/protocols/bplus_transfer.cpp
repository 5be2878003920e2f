// The B+ exchange: Transport Parameters, then the host's download or upload request.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bplus_engine.h"
#include "common/received_name.h"

namespace orv::xfer {
namespace bplus {
namespace {

constexpr int kParameterBytes = 18;
constexpr int kMaxName = 63;
constexpr uint8_t kOwnWindow = 2;
constexpr uint8_t kOwnBlocks = 4;  // block size in units of 128 bytes
constexpr uint8_t kOwnOptions = 0;
constexpr uint8_t kOwnDownloadResume = 2;
constexpr uint8_t kOwnUploadResume = 0;
constexpr uint8_t kOwnFileInformation = 1;

void packMasks(const std::array<bool, 32>& flags, std::string& out, int at) {
    for (int i = 0; i < 32; ++i)
        if (flags[i]) out[at + i / 8] = static_cast<char>(static_cast<uint8_t>(out[at + i / 8]) | (0x80 >> (i % 8)));
}

void mergeMasks(const std::string& host, int at, std::array<bool, 32>& flags) {
    for (int i = 0; i < 32; ++i)
        if (static_cast<uint8_t>(host[at + i / 8]) & (0x80 >> (i % 8))) flags[i] = true;
}

// How much we quote, in the level byte: 0 the default set, 1 more control characters,
// 2 also characters from 0x80 to 0x9F.
uint8_t quoteSetLevel(const Masks& m) {
    Masks d = Masks::defaults();
    if (std::find(m.high.begin(), m.high.end(), true) != m.high.end()) return 2;
    return m.low == d.low ? 0 : 1;
}

uint8_t smaller(uint8_t a, uint8_t b) { return a < b ? a : b; }

// At most kMaxName characters of the name are used: a longer one keeps its extension.
std::string nameFrom(const Packet& p) {
    std::string name = p.data.substr(3);
    name = name.substr(0, name.find('\0'));
    char fitted[kMaxName + 1];
    fitReceivedName(name.c_str(), name.size(), fitted, sizeof fitted);
    return fitted;
}

void abortByUser(Engine& e) {
    e.message("Transfer abort acknowledged");
    e.sendFailure('A', "Transfer cancelled");
}

// The file-starts service for an upload: one buffer for both names.
std::string askForFileToSend(Engine& e, const std::string& name) {
    char source[kNameBufferSize] = {};
    std::strncpy(source, name.c_str(), kNameBufferSize - 1);
    if (e.s.reports.fileStartsSend) e.s.reports.fileStartsSend(e.s.reports.context, source, source);
    source[kNameBufferSize - 1] = 0;
    return source;
}

struct LocalFile {
    std::string name;
    bool resumable = false;  // a partial file of ours, or a name the user gave
};

bool nameTaken(Engine& e, const std::string& name) {
    return e.files.exists && e.files.exists(e.files.context, name.c_str());
}

bool ownPartial(Engine& e, const std::string& name) {
    return e.files.ownPartial && e.files.ownPartial(e.files.context, name.c_str());
}

// The file-starts service for a download. The host's name made plain (no directory
// part, no control characters) is kept when nothing has it or when it is a partial
// download of ours, which may then be resumed; a file that merely has the name gets a
// fresh name beside it, as with the other protocols. A name the control puts in its
// place is the user's choice and is used as it is.
LocalFile askForFileToReceive(Engine& e, const std::string& name) {
    char source[kNameBufferSize] = {};
    char dest[kNameBufferSize] = {};
    fitReceivedName(name.c_str(), name.size(), source, sizeof source);
    plainFileName(source, dest, sizeof dest);
    if (!dest[0]) std::snprintf(dest, sizeof dest, "UNTITLED.000");
    bool ours = ownPartial(e, dest);
    if (!ours && nameTaken(e, dest)) {
        char fresh[kNameBufferSize];
        if (freshFileName(dest, fresh, sizeof fresh)) std::snprintf(dest, sizeof dest, "%s", fresh);
    }
    std::string offered = dest;
    if (e.s.reports.fileStartsReceive) e.s.reports.fileStartsReceive(e.s.reports.context, source, dest);
    dest[kNameBufferSize - 1] = 0;
    LocalFile local;
    local.name = dest;
    local.resumable = local.name != offered || ours;
    return local;
}

// Runs the CRC over what we already have and asks the host to go on from there.
bool requestResume(Engine& e, int handle) {
    std::vector<uint8_t> block(static_cast<size_t>(e.packetSize - 1));
    uint16_t reg = kBCrcStart;
    long total = 0;
    for (long n; (n = e.files.read(e.files.context, handle, block.data(), static_cast<long>(block.size()))) > 0;) {
        if (e.cancelled()) {
            abortByUser(e);
            return false;
        }
        reg = crc16StepBlock(reg, block.data(), static_cast<size_t>(n));
        total += n;
        e.progress(static_cast<uint32_t>(n));
    }
    e.files.seekEnd(e.files.context, handle);
    Packet interruption;
    std::string request = "Tr" + std::to_string(total) + " " + std::to_string(reg);
    return e.send(request, interruption) && e.waitAllAcknowledged(interruption);
}

}  // namespace

void answerTransportParameters(Engine& e, const Packet& hostPacket) {
    std::string host = hostPacket.data;
    bool complete = host.size() >= kParameterBytes;
    host.resize(std::max<size_t>(host.size(), kParameterBytes), '\0');
    if (complete) {
        mergeMasks(host, 7, e.masks.low);
        mergeMasks(host, 11, e.masks.high);
    }
    std::string own(kParameterBytes, '\0');
    own[0] = '+';
    own[1] = static_cast<char>(kOwnWindow);
    own[2] = static_cast<char>(kOwnWindow);
    own[3] = static_cast<char>(kOwnBlocks);
    own[4] = 1;  // CRC-16 offered
    own[5] = static_cast<char>(quoteSetLevel(e.masks));
    own[6] = static_cast<char>(kOwnOptions);
    packMasks(e.masks.low, own, 7);
    packMasks(e.masks.high, own, 11);
    own[15] = static_cast<char>(kOwnDownloadResume);
    own[16] = static_cast<char>(kOwnUploadResume);
    own[17] = static_cast<char>(kOwnFileInformation);

    e.quoteLevel = kQuoteAll;
    Packet interruption;
    bool sent = e.send(own, interruption) && e.waitAllAcknowledged(interruption);
    e.quoteLevel = kQuoteNormal;
    e.ownParametersSent = true;
    if (!sent) return;

    auto hostByte = [&](int i) { return static_cast<uint8_t>(host[static_cast<size_t>(i)]); };
    // A field the host left out (a short packet, padded with zeros) keeps our value:
    // a zero block size or window would leave nothing that can be sent.
    uint8_t blocks = hostByte(3) ? smaller(hostByte(3), kOwnBlocks) : kOwnBlocks;
    e.packetSize = blocks * 128 + 1;
    e.window = hostByte(2) ? smaller(hostByte(2), kOwnWindow) : 1;
    e.crc = hostByte(4) != 0;
    e.options = smaller(hostByte(6), kOwnOptions);
    e.downloadResume = smaller(hostByte(15), kOwnDownloadResume);
    e.uploadResume = smaller(hostByte(16), kOwnUploadResume);
    e.fileInformation = smaller(hostByte(17), kOwnFileInformation);
}

int download(Engine& e, const std::string& name) {
    LocalFile target = askForFileToReceive(e, name);
    const std::string& local = target.name;
    bool existed = false;
    int handle = e.files.createWrite(e.files.context, local.c_str(), &existed);
    if (handle >= 0 && existed && !target.resumable) {
        // Someone else's file took the name meanwhile: it is left alone.
        e.files.close(e.files.context, handle);
        handle = -1;
    }
    if (handle < 0) {
        e.sendFailure('C', "Cannot create file ");
        e.message("Cannot create file " + name);
        return 1;
    }
    if (e.files.markPartial) e.files.markPartial(e.files.context, local.c_str());
    bool resuming = e.downloadResume == 2 && existed;
    if (resuming) {
        if (!requestResume(e, handle)) {
            e.files.close(e.files.context, handle);
            e.message("Can not resume transfer");
            return 1;
        }
    } else {
        // An existing file we do not resume is written from its start.
        if (existed) {
            e.files.close(e.files.context, handle);
            handle = e.files.recreate(e.files.context, local.c_str());
            if (handle < 0) {
                e.sendFailure('C', "Cannot create file ");
                e.message("Cannot create file " + name);
                return 1;
            }
        }
        e.sendAck(e.lastReceived);
    }
    // A download that stops short leaves its part marked as ours, to be resumed later.
    auto finish = [&](int result) {
        if (handle >= 0) e.files.close(e.files.context, handle);
        if (result != 0 && handle >= 0 && e.files.markPartial) e.files.markPartial(e.files.context, local.c_str());
        return result;
    };
    for (;;) {
        if (e.cancelled()) {
            abortByUser(e);
            return finish(1);
        }
        Packet p;
        if (e.nextPacket(p, true) != ReadResult::Packet) return finish(1);
        if (p.type == 'N') {
            long count = static_cast<long>(p.data.size()) - 1;
            if (e.files.write(e.files.context, handle, reinterpret_cast<const uint8_t*>(p.data.data() + 1), count) !=
                count) {
                e.message("Disk write error");
                e.sendFailure('I', "Disk write error");
                return finish(1);
            }
            e.progress(static_cast<uint32_t>(count));
        } else if (p.data.compare(0, 2, "TI") == 0) {
            size_t nul = p.data.find('\0', 2);
            if (nul != std::string::npos && e.s.reports.totalSize)
                e.s.reports.totalSize(e.s.reports.context,
                                      static_cast<uint32_t>(std::strtol(p.data.c_str() + nul + 1, nullptr, 10)));
        } else if (p.data.compare(0, 2, "Tf") == 0) {
            // The host refused to resume: the file is written from the start.
            e.files.close(e.files.context, handle);
            handle = e.files.recreate(e.files.context, local.c_str());
            e.bytesDone = 0;
            resuming = false;
            if (handle < 0) {
                e.sendFailure('C', "Cannot create file");
                e.message("Cannot create file");
                return 1;
            }
        } else if (p.data.compare(0, 2, "TC") == 0) {
            if (e.files.clearPartial) e.files.clearPartial(e.files.context, local.c_str());
            return finish(0);
        } else if (p.type == 'F') {
            e.message((resuming ? "Can not resume transfer: " : "B protocol Failure: ") + p.data.substr(1));
            return finish(1);
        } else {
            e.message("Unexpected packet type");
            e.sendFailure('N', "Unexpected packet type");
            return finish(1);
        }
    }
}

int upload(Engine& e, const std::string& name) {
    std::string local = askForFileToSend(e, name);
    int handle = e.files.openRead(e.files.context, local.c_str());
    if (handle < 0) {
        e.sendFailure('M', "Cannot access file ");
        e.message("Cannot access file " + name);
        return 1;
    }
    long size = e.files.size(e.files.context, handle);
    if (e.s.reports.totalSize && size >= 0) e.s.reports.totalSize(e.s.reports.context, static_cast<uint32_t>(size));
    std::string packet;
    std::vector<uint8_t> block(static_cast<size_t>(e.packetSize - 1));
    for (;;) {
        long n = e.files.read(e.files.context, handle, block.data(), static_cast<long>(block.size()));
        if (n < 0) {
            e.files.close(e.files.context, handle);
            e.message("Disk read error");
            e.sendFailure('I', "Disk read error");
            return 1;
        }
        if (n == 0) break;
        packet.assign(1, 'N');
        packet.append(reinterpret_cast<const char*>(block.data()), static_cast<size_t>(n));
        Packet interruption;
        if (!e.send(packet, interruption)) {
            e.files.close(e.files.context, handle);
            e.reportFailedSend(interruption.type != 0, interruption);
            return 1;
        }
        if (e.cancelled()) {
            e.files.close(e.files.context, handle);
            abortByUser(e);
            return 1;
        }
        e.progress(static_cast<uint32_t>(n));
    }
    e.files.close(e.files.context, handle);
    Packet interruption;
    if (!e.send("TC", interruption) || !e.waitAllAcknowledged(interruption)) {
        e.reportFailedSend(interruption.type != 0, interruption);
        return 1;
    }
    return 0;
}

int runExchange(Engine& e) {
    Packet p;
    bool startInPacket = true;
    for (;;) {
        if (e.nextPacket(p, false, startInPacket) != ReadResult::Packet) {
            // Silence after the parameters just means the host asked for nothing more.
            if (startInPacket) e.message("Remote is not responding");
            return startInPacket ? 1 : 0;
        }
        startInPacket = false;
        if (p.type == '+') {
            e.sendAck(e.lastReceived);
            answerTransportParameters(e, p);
            // The host's request follows in the same session, with what was negotiated.
            continue;
        }
        if (p.type == 'T' && p.data.size() >= 3) {
            char direction = p.data[1], kind = p.data[2];
            if (direction != 'D' && direction != 'U') {
                e.sendAck(e.lastReceived);
                e.sendFailure('N', "Not implemented");
                e.message("Invalid transfer direction");
                return 1;
            }
            if (kind != 'A' && kind != 'B') {
                e.sendAck(e.lastReceived);
                e.sendFailure('N', "Not implemented");
                e.message("Invalid transfer type");
                return 1;
            }
            std::string name = nameFrom(p);
            if (direction == 'U') {
                e.sendAck(e.lastReceived);
                return upload(e, name);
            }
            return download(e, name);
        }
        e.sendAck(e.lastReceived);
        e.message("Unexpected packet type");
        e.sendFailure('N', "Unexpected packet type");
        return 1;
    }
}

}  // namespace bplus

int bplusTransfer(const XferServices& services, const BPlusFiles& files) {
    bplus::Engine engine(services, files);
    return bplus::runExchange(engine);
}

int bplusTransfer(const XferServices& services) { return bplusTransfer(services, systemFiles()); }

}  // namespace orv::xfer

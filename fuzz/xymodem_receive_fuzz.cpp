// Random line input to the five XMODEM-family receivers (the first byte picks one): the
// block reader, the header parser and the file writer see garbage, cut blocks, wrong
// numbers and checks, lone and doubled CANs, EOTs anywhere. Each run ends (the attempt
// limits hold when the input runs dry), returns 0 or 1, and never writes more bytes than
// the line carried. The sanitizers catch any access outside the block buffer.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "protocols/xymodem.h"

namespace {

using orv::xfer::XferServices;

struct Feed {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t now = 0;
    std::string dest;
};

Feed& feed(void* c) { return *static_cast<Feed*>(c); }

int readByte(void* c, uint16_t timeout) {
    Feed& f = feed(c);
    if (f.at < f.size) return f.data[f.at++];
    f.now += timeout;
    return -1;
}
int readBytes(void* c, uint8_t* out, int max, uint16_t timeout) {
    Feed& f = feed(c);
    if (f.at >= f.size) {
        f.now += timeout;
        return -1;
    }
    int n = 0;
    while (n < max && f.at < f.size) out[n++] = f.data[f.at++];
    return n;
}
int sendByte(void*, uint16_t) { return 1; }
int sendBytes(void*, const uint8_t*, int n) { return n; }
void nothing(void*) {}
void sleepMs(void* c, uint16_t ms) { feed(c).now += ms; }
int inputWaiting(void* c) { return feed(c).at < feed(c).size ? 1 : 0; }
void setBreak(void*, int) {}
int notCancelled(void*) { return 0; }
uint32_t ticks(void* c) { return feed(c).now; }
void starts(void* c, char*, char* dest) { std::snprintf(dest, orv::xfer::kNameBufferSize, "%s", feed(c).dest.c_str()); }
void totalSize(void*, uint32_t) {}
void progress(void*, uint32_t, uint16_t) {}
void message(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const std::string dest = "/tmp/orvxfer-fuzz-" + std::to_string(getpid()) + ".bin";
    Feed f{data + 1, size - 1, 0, 0, dest};
    XferServices s;
    s.line.context = &f;
    s.reports.context = &f;
    s.line.readByte = readByte;
    s.line.sendByte = sendByte;
    s.line.readBytes = readBytes;
    s.line.sendBytes = sendBytes;
    s.line.drain = nothing;
    s.line.sleepMs = sleepMs;
    s.line.inputWaiting = inputWaiting;
    s.line.flushTransmit = nothing;
    s.line.flushReceive = nothing;
    s.line.setBreak = setBreak;
    s.line.pump = nothing;
    s.line.cancelled = notCancelled;
    s.line.ticks = ticks;
    s.reports.fileStartsReceive = starts;
    s.reports.fileStartsSend = starts;
    s.reports.totalSize = totalSize;
    s.reports.resetProgress = nothing;
    s.reports.progress = progress;
    s.reports.message = message;
    s.reports.fileDone = nothing;
    s.reports.fileFailed = nothing;
    static int (*const receivers[])(const XferServices&) = {orv::xfer::xmodemReceive, orv::xfer::xmodemCrcReceive,
                                                            orv::xfer::xmodem1kReceive, orv::xfer::ymodemReceive,
                                                            orv::xfer::ymodemGReceive};
    ::unlink(dest.c_str());
    int result = receivers[data[0] % 5](s);
    if (result != 0 && result != 1) std::abort();
    struct stat st {};
    if (::stat(dest.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) > size) std::abort();
    ::unlink(dest.c_str());
    return 0;
}

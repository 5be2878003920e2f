// The sending side of the whole family: one driver over the files the control queues.
#include "protocols/xymodem_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace orv::xfer::xy {
namespace {

constexpr int kSendNameBuffer = 192;

// Empties the receive queue of what came before this file, but keeps a start character
// among it: a receiver started before us has already asked, and would otherwise only ask
// again after its own timeout (seconds). A stale CAN is not kept.
int pendingStart(Run& run) {
    int start = -1;
    while (run.s.line.inputWaiting(run.s.line.context)) {
        int b = run.read(0);
        if (b < 0) break;
        if (b == NAK || b == kStartCrc || b == kStartStreaming) start = b;
        else if (b != CAN) start = -1;  // a start character followed by other traffic was not meant for us
    }
    run.s.line.flushReceive(run.s.line.context);
    return start;
}

// The receiver's start character, or -1 when cancelled first. No other limit: the
// user's Cancel ends the wait.
int waitForStart(Run& run, int pending) {
    if (pending >= 0 && !run.cancelled()) return pending;
    for (;;) {
        if (run.cancelled()) return -1;
        int c = run.read(kStartPollMs);
        if (c == NAK || c == kStartCrc || c == kStartStreaming || c == CAN) return c;
    }
}

// Block 0 with the file's name and attributes, or the empty header that ends a batch
// (source empty).
bool sendHeader(Run& run, const char* source, const char* name) {
    std::memset(run.buffer, 0, sizeof run.buffer);
    if (*source && !buildHeader(source, name, run.buffer)) return false;
    run.starting = true;
    return sendBlock(run, run.buffer, 0, 128);
}

// Reads up to size bytes of the file; fewer only at its end.
int readChunk(int fd, uint8_t* into, int size) {
    int have = 0;
    while (have < size) {
        ssize_t got = ::read(fd, into + have, static_cast<size_t>(size - have));
        if (got <= 0) break;
        have += static_cast<int>(got);
    }
    return have;
}

// Waits up to 6000 ms for the ACK of an EOT. A NAK asks for the EOT again at once (the
// YMODEM receiver's first answer); anything else, such as a start character the receiver
// sent early, is passed over within the wait.
bool eotAcknowledged(Run& run) {
    uint32_t start = run.s.line.ticks(run.s.line.context);
    for (;;) {
        uint32_t waited = run.s.line.ticks(run.s.line.context) - start;
        if (waited >= kAnswerMs || run.cancelled()) return false;
        int b = run.read(static_cast<uint16_t>(kAnswerMs - waited));
        if (b == ACK) return true;
        if (b == NAK || b < 0) return false;
    }
}

bool sendEot(Run& run) {
    for (int i = 0; i < kEotTries; ++i) {
        run.settle(kSettleMs);
        run.send(EOT);
        if (eotAcknowledged(run)) return true;
    }
    run.message("No ACK on EOT");
    return false;
}

bool sendFile(Run& run, const char* source, int start) {
    run.blockSize = run.opt.bigBlocks ? 1024 : 128;
    run.fd = ::open(source, O_RDONLY | O_CLOEXEC);
    if (run.fd < 0) {
        run.s.reports.fileFailed(run.s.reports.context);  // skipped; the driver goes on with the next file
        return true;
    }
    struct stat st {};
    uint32_t size = ::fstat(run.fd, &st) == 0 ? static_cast<uint32_t>(st.st_size) : 0;
    run.s.reports.totalSize(run.s.reports.context, size);
    if (start == CAN) {
        run.message("Receiver canceled");
        run.closeFile();
        return false;
    }
    if (start == kStartCrc || start == kStartStreaming) run.opt.crc = true;
    int number = 0;
    uint32_t done = 0;
    uint8_t data[1024];
    while (done < size && !run.cancelled()) {
        if (done + kSmallBlockTail >= size) run.blockSize = 128;
        std::memset(data, SUB, static_cast<size_t>(run.blockSize));
        if (readChunk(run.fd, data, run.blockSize) == 0) break;
        ++number;
        if (!sendBlock(run, data, number, run.blockSize)) {
            run.closeFile();
            return false;
        }
        done += static_cast<uint32_t>(run.blockSize);
        run.s.reports.progress(run.s.reports.context, done, static_cast<uint16_t>(run.blockSize));
    }
    run.closeFile();
    // A cancelled file ends without EOT: an EOT would tell a receiver the cut file is
    // complete. The frame's cancel sequence follows.
    if (run.cancelled()) return false;
    run.s.line.drain(run.s.line.context);
    return sendEot(run);
}

// After its header's ACK a YMODEM receiver asks for the data with another start
// character, and after a file's last EOT for the next header. Waiting for it keeps block 1 (or the EOT of an empty file) from crossing
// it on the line, where the receiver would drop it and the exchange stall for seconds.
void awaitDataStart(Run& run) {
    uint32_t start = run.s.line.ticks(run.s.line.context);
    for (;;) {
        uint32_t waited = run.s.line.ticks(run.s.line.context) - start;
        if (waited >= kAnswerMs) return;
        int b = run.read(static_cast<uint16_t>(kAnswerMs - waited));
        if (b < 0) return;
        if (b == kStartCrc || b == kStartStreaming || b == NAK) {
            run.replyToStart = true;
            return;
        }
    }
}

}  // namespace

int sendFiles(const XferServices& services, Options options) {
    Run run(services, options);
    char source[kSendNameBuffer], dest[kSendNameBuffer];
    int pending = -1;
    for (;;) {
        std::memset(source, 0, sizeof source);
        std::memset(dest, 0, sizeof dest);
        services.reports.fileStartsSend(services.reports.context, source, dest);
        pending = pendingStart(run);
        if (!source[0]) break;
        int start = waitForStart(run, pending);
        if (start < 0) return 1;  // cancelled, or the line hung up: nothing was sent
        // Only a receiver that asked with "G" takes a stream; one that asked with "C" (a
        // boot loader's YMODEM) gets each block acknowledged, as in plain YMODEM.
        run.opt.streaming = options.streaming && start == kStartStreaming;
        run.replyToStart = true;
        services.reports.resetProgress(services.reports.context);
        if (run.opt.batch && !sendHeader(run, source, dest)) return 1;
        if (run.opt.batch && !run.opt.streaming) awaitDataStart(run);
        if (!sendFile(run, source, start)) {
            services.reports.fileFailed(services.reports.context);
            return 1;
        }
        services.reports.fileDone(services.reports.context);
    }
    if (run.opt.batch) {
        // The receiver asks for the next header a moment after the last EOT's ACK; an empty
        // header sent before that question is dropped and costs a 6 s retry.
        if (pending < 0) awaitDataStart(run);
        run.replyToStart = true;
        // The receiver acknowledges the empty header in every variant; until it has, the
        // batch is not over for it.
        run.opt.streaming = false;
        if (!sendHeader(run, "", "")) return 1;
    }
    return 0;
}

}  // namespace orv::xfer::xy

// The receiving side: XMODEM (one file, name from the control) and YMODEM batches
// (names and sizes from block 0).
#include "protocols/xymodem_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace orv::xfer::xy {
namespace {

enum class FileEnd { Complete, Failed };

bool writeAll(int fd, const uint8_t* data, int count) {
    int done = 0;
    while (done < count) {
        ssize_t put = ::write(fd, data + done, static_cast<size_t>(count - done));
        if (put <= 0) return false;
        done += static_cast<int>(put);
    }
    return true;
}

bool openForWriting(Run& run, const char* dest) {
    run.fd = ::open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (run.fd >= 0) return true;
    run.message("Unable to Open File!");
    return false;
}

// The last block is in: YMODEM's closing exchange is ACK, then NAK to the first EOT
// and ACK to the second; streaming ACKs, and ACKs the EOT too: a streaming sender may
// empty its input before its EOT (sb does), and the first ACK is then gone before it
// is looked for. When no EOT comes our ACK may have been lost: the sender repeats the
// block, and the next header's reader acknowledges it again (a block start read here is
// handed on, and no NAK is sent, which would only make the sender repeat it sooner).
void finishFile(Run& run, int lastNumber) {
    run.closeFile();
    run.lastBlock = lastNumber;
    run.send(ACK);
    int b = run.read(kByteMs);
    if (run.holdBlockStart(b)) return;
    if (run.opt.streaming) {
        if (b == EOT) run.send(ACK);
        return;
    }
    if (b != EOT) return;
    run.send(NAK);
    b = run.read(kByteMs);
    if (!run.holdBlockStart(b)) run.send(ACK);
}

FileEnd receiveData(Run& run) {
    int expected = 1;
    uint32_t done = 0;
    uint8_t next = run.opt.crc ? kStartCrc : NAK;
    if (run.remaining == 0) {
        // An empty file has no blocks: the sender answers the start character with its EOT
        // at once. Taking that EOT here keeps it from being read as the next header's answer.
        run.closeFile();
        run.send(run.opt.streaming ? kStartStreaming : next);
        if (run.read(static_cast<uint16_t>(kFirstCharSeconds * 1000)) == EOT) run.send(ACK);
        return FileEnd::Complete;
    }
    if (run.opt.streaming) run.send(kStartStreaming);
    while (run.remaining > 0) {
        if (!run.opt.streaming) run.send(next);
        int r = readBlock(run, kFirstCharSeconds);
        if (r == kFailed) return FileEnd::Failed;
        if (r == kEndOfFile) {
            run.closeFile();
            run.send(ACK);
            return FileEnd::Complete;
        }
        if (r == (expected & 0xFF)) {
            ++expected;
            // The padding of the last YMODEM block is cut off at the announced size.
            int32_t count = run.blockSize >= run.remaining ? run.remaining : run.blockSize;
            done += static_cast<uint32_t>(count);
            run.s.reports.progress(run.s.reports.context, done, static_cast<uint16_t>(count));
            run.remaining -= count;
            if (!writeAll(run.fd, run.buffer, count)) return FileEnd::Failed;
            if (run.remaining <= 0) {
                finishFile(run, r);
                return FileEnd::Complete;
            }
            next = ACK;
        } else if (r == ((expected - 1) & 0xFF)) {
            next = ACK;  // a repeat: our ACK was lost; acknowledged again, not written twice
        } else {
            run.message("Out of sync");
            return FileEnd::Failed;
        }
    }
    run.closeFile();
    return FileEnd::Complete;
}

}  // namespace

int receiveXmodem(const XferServices& services, Options options) {
    Run run(services, options);
    run.starting = true;
    run.remaining = kUnknownRemaining;
    char source[kNameBufferSize] = {}, dest[kNameBufferSize] = {};
    services.reports.fileStartsReceive(services.reports.context, source, dest);
    services.reports.totalSize(services.reports.context, kUnknownSize);
    if (openForWriting(run, dest) && receiveData(run) == FileEnd::Complete) {
        services.reports.fileDone(services.reports.context);
        return 0;
    }
    services.reports.fileFailed(services.reports.context);
    sendCancelSequence(run);
    services.line.drain(services.line.context);
    run.closeFile();
    sendCancelSequence(run);
    services.line.drain(services.line.context);
    return 1;
}

// Returns 0 only when the batch ended with its empty header: a file lost on the way is a
// failed transfer, not a quiet end.
int receiveYmodem(const XferServices& services, Options options) {
    Run run(services, options);
    if (options.streaming) run.message("Receive Ymodem-G");
    run.starting = true;
    int result = 1;
    for (;;) {
        if (!receiveBlock0(run, kFirstCharSeconds) || run.cancelled()) break;
        char name[kNameBufferSize] = {}, dest[kNameBufferSize] = {};
        long size = parseHeader(run.buffer, run.blockSize, name, kNameBufferSize);
        run.remaining = size < 0 || size > kUnknownRemaining ? kUnknownRemaining : static_cast<int32_t>(size);
        if (!name[0]) {
            run.send(ACK);  // the empty header: the batch is complete
            result = 0;
            break;
        }
        std::memcpy(dest, name, sizeof dest);
        services.reports.fileStartsReceive(services.reports.context, name, dest);
        services.reports.totalSize(services.reports.context, static_cast<uint32_t>(run.remaining));
        if (!openForWriting(run, dest)) break;
        if (!options.streaming) run.send(ACK);
        if (run.cancelled() || receiveData(run) == FileEnd::Failed || run.cancelled()) break;
    }
    run.closeFile();
    return result;
}

}  // namespace orv::xfer::xy

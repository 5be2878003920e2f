// The protocol routines' report services: each report updates the progress window and
// is a request to the control. Their context is the server's state.
#include <cstdio>
#include <cstring>

#include "frame/progress_window.h"
#include "orvplat/win.h"
#include "common/received_name.h"
#include "frame/server_state.h"
#include "record_wire.h"
#include "protocol_facts.h"
#include "transfer_codes.h"

namespace orv::xfer {
namespace {

std::string format(const char* pattern, long value) {
    char text[40];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

const char* protocolName(const ServerState& s) {
    const ProtocolFacts* facts = protocolFacts(s.protocol);
    return facts ? facts->name : "";
}

void setCaption(ServerState& s, const char* pattern, const char* name) {
    char caption[300];
    std::snprintf(caption, sizeof caption, pattern, name, protocolName(s));
    s.caption = caption;
    progressCaption(s);
}

// "UNTITLED.000" onwards: the first name under which no file exists (the last one
// when all 1000 do).
void madeUpName(char* name) {
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(name, kNameBufferSize, "UNTITLED.%03d", n);
        if (!nameExists(name)) return;
    }
}

void askNextFile(ServerState& s, char* source, char* dest) {
    TransferFileRecord record{kFileRecordTag, source, dest};
    request(s, TransferNextFile, reinterpret_cast<LPARAM>(&record));
}

void fileStartsReceive(void* c, char* source, char* dest) {
    ServerState& s = serverOf(c);
    if (!source[0]) madeUpName(source);
    // A destination the routine chose itself (a file it resumes) stays; otherwise the
    // sender's name becomes a plain, fresh name in the working directory. A protocol
    // whose host decides (B+) always names its own (the host's name made plain, which may
    // equal the host's name): a fresh name there would make resuming a partial file
    // impossible.
    const ProtocolFacts* facts = protocolFacts(s.protocol);
    bool routineChose = facts && facts->hostDecides && dest != source && dest[0];
    if (!routineChose && (dest == source || !dest[0] || std::strcmp(dest, source) == 0)) {
        char plain[kNameBufferSize], fresh[kNameBufferSize];
        plainFileName(source, plain, sizeof plain);
        if (!plain[0]) madeUpName(plain);
        if (!freshFileName(plain, fresh, sizeof fresh)) madeUpName(fresh);
        copyName(dest, fresh);
    }
    askNextFile(s, source, dest);
    setCaption(s, "Receiving %s (%s)", dest);
}

void fileStartsSend(void* c, char* source, char* dest) {
    ServerState& s = serverOf(c);
    askNextFile(s, source, dest);
    setCaption(s, "Sending %s (%s)", source);
}

void totalSize(void* c, uint32_t size) {
    ServerState& s = serverOf(c);
    s.totalSize = size;
    s.bytesDone = 0;
    if (size == kProgressUnknown) return;
    setItem(s, 102, format("%ld", static_cast<long>(size)));
    request(s, TransferTotalSize, static_cast<LPARAM>(size));
}

void resetProgress(void* c) {
    ServerState& s = serverOf(c);
    s.startTime = GetTickCount();
    s.bytesDone = 0;
    for (int item = kItemFirst; item <= kItemLast; ++item) setItem(s, item, "");
}

std::string elapsedText(uint32_t seconds) {
    if (seconds == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void progress(void* c, uint32_t bytes, uint16_t blockSize) {
    ServerState& s = serverOf(c);
    uint32_t now = GetTickCount();
    if (s.bytesDone == 0) s.startTime = now;
    setItem(s, 104, elapsedText((now - s.startTime) / 1000));
    setItem(s, 105, blockSize ? format("%d", blockSize) : "");
    s.bytesDone = bytes;
    progressBarChanged(s);
    setItem(s, 101, format("%ld bytes", static_cast<long>(bytes)));
    report(s, TransferProgress, static_cast<LPARAM>(bytes));
}

void message(void* c, const char* text) {
    ServerState& s = serverOf(c);
    setItem(s, 103, text ? text : "");
    request(s, TransferMessage, reinterpret_cast<LPARAM>(text ? text : ""));
}

void fileDone(void* c) { request(serverOf(c), TransferFileDone, 0); }
void fileFailed(void* c) { request(serverOf(c), TransferFileFailed, 0); }

}  // namespace

std::string elapsedTextForTest(uint32_t seconds) { return elapsedText(seconds); }

LRESULT request(ServerState& s, uint16_t code, LPARAM arg) {
    if (s.testMode || !s.controlWindow) return 0;
    return SendMessage(s.controlWindow, s.messageNumber, code, arg);
}

void report(ServerState& s, uint16_t code, LPARAM arg) {
    if (s.testMode || !s.controlWindow) return;
    SendNotifyMessage(s.controlWindow, s.messageNumber, code, arg);
}

void setItem(ServerState& s, int item, const std::string& text) {
    if (item < kItemFirst || item > kItemLast) return;
    std::string& shows = s.items[item - kItemFirst];
    if (shows == text) return;  // the elapsed time and the block size seldom change
    shows = text;
    progressItemChanged(s, item);
}

void fillReportServices(ServerState& s) {
    ReportServices& v = s.services.reports;
    v.context = &s;
    v.fileStartsReceive = fileStartsReceive;
    v.fileStartsSend = fileStartsSend;
    v.totalSize = totalSize;
    v.resetProgress = resetProgress;
    v.progress = progress;
    v.message = message;
    v.fileDone = fileDone;
    v.fileFailed = fileFailed;
}

}  // namespace orv::xfer

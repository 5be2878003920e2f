// The port as the ZMODEM layers see it: reads come from a read-ahead buffer filled in
// blocks, writes collect in an output buffer that goes out in blocks. Output is always
// flushed before the link waits for input, so the far side never waits on us.
#include <algorithm>
#include <cstring>

#include "protocols/zmodem_link.h"

namespace orv::xfer::zmodem {

namespace {

int refill(Link& link, uint16_t timeoutMs) {
    const XferServices& s = *link.services;
    flushOut(link);
    if (link.exactReads || !s.line.readBytes) {
        int c = s.line.readByte(s.line.context, timeoutMs);
        return c < 0 ? kTimeout : c;
    }
    int n = s.line.readBytes(s.line.context, link.in, sizeof link.in, timeoutMs);
    link.lastBlock = std::max(n, 0);
    if (n <= 0) return kTimeout;
    link.inPos = 1;
    link.inEnd = n;
    return link.in[0];
}

}  // namespace

int readRaw(Link& link, uint16_t timeoutMs) {
    if (link.inPos < link.inEnd) return link.in[link.inPos++];
    if (link.pushedBack >= 0) {
        int c = link.pushedBack;
        link.pushedBack = -1;
        return c;
    }
    return refill(link, timeoutMs);
}

void awaitMore(Link& link) {
    const XferServices& s = *link.services;
    if (link.exactReads || link.pushedBack >= 0 || !s.line.readBytes || !s.line.sleepMs) return;
    if (link.lastBlock >= kGatherBelow) return;
    if (s.line.inputWaiting && s.line.inputWaiting(s.line.context)) return;  // more is there already
    if (s.line.waitInput) s.line.waitInput(s.line.context, 1);               // ends as soon as bytes are there
    else s.line.sleepMs(s.line.context, 1);
}

void pushBack(Link& link, uint8_t byte) {
    if (link.inPos > 0 && link.inPos <= link.inEnd && link.in[link.inPos - 1] == byte) --link.inPos;
    else link.pushedBack = byte;
}

void flushOut(Link& link) {
    const XferServices& s = *link.services;
    if (link.outLength == 0) return;
    if (s.line.sendBytes) {
        s.line.sendBytes(s.line.context, link.out, link.outLength);
    } else {
        for (int i = 0; i < link.outLength; ++i)
            if (!s.line.sendByte(s.line.context, link.out[i])) break;
    }
    link.outLength = 0;
}

bool outputDueBefore(const Link& link, int count) {
    // Every data byte escaped, the end mark and an escaped CRC-32, the XON of ZCRCW.
    const int worst = 2 * count + 2 + 8 + 1;
    return link.outLength == 0 || link.outLength + worst > static_cast<int>(sizeof link.out);
}

void sendRaw(Link& link, uint8_t byte) {
    if (link.outLength >= static_cast<int>(sizeof link.out)) flushOut(link);
    link.out[link.outLength++] = byte;
    link.lastSent = byte;
}

void sendRawBlock(Link& link, const uint8_t* data, int count) {
    while (count > 0) {
        if (link.outLength >= static_cast<int>(sizeof link.out)) flushOut(link);
        int n = std::min(count, static_cast<int>(sizeof link.out) - link.outLength);
        std::memcpy(link.out + link.outLength, data, n);
        link.outLength += n;
        data += n;
        count -= n;
    }
    if (link.outLength > 0) link.lastSent = link.out[link.outLength - 1];
}

void drainOut(Link& link) {
    flushOut(link);
    if (link.services->line.drain) link.services->line.drain(link.services->line.context);
}

void discardOut(Link& link) {
    link.outLength = 0;
    if (link.services->line.flushTransmit) link.services->line.flushTransmit(link.services->line.context);
}

bool inputWaiting(Link& link) {
    if (link.inPos < link.inEnd || link.pushedBack >= 0) return true;
    const XferServices& s = *link.services;
    return s.line.inputWaiting && s.line.inputWaiting(s.line.context) != 0;
}

void discardInput(Link& link) {
    link.inPos = link.inEnd = 0;
    link.pushedBack = -1;
    if (link.services->line.flushReceive) link.services->line.flushReceive(link.services->line.context);
}

void sayMessage(Link& link, const char* text) {
    if (link.services->reports.message) link.services->reports.message(link.services->reports.context, text);
}

bool cancelled(Link& link) {
    return link.services->line.cancelled && link.services->line.cancelled(link.services->line.context) != 0;
}

bool lineGone(Link& link) {
    return link.services->line.lineGone && link.services->line.lineGone(link.services->line.context) != 0;
}

uint16_t headerTimeoutMs(const Link& link) { return static_cast<uint16_t>(link.timeoutSeconds * 1000); }

int senderTimeoutSeconds(uint16_t portSpeed) {
    if (portSpeed == 0) return 10;
    return std::clamp((614400 / portSpeed) / 10, 10, 58);
}

int garbageLimit(uint16_t portSpeed) { return std::min<int>(portSpeed, 19200) + 1400; }

void sendAbort(Link& link) {
    for (int i = 0; i < 10; ++i) sendRaw(link, kCan);
    for (int i = 0; i < 10; ++i) sendRaw(link, kBs);
    drainOut(link);
}

}  // namespace orv::xfer::zmodem

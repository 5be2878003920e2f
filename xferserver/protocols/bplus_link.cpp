// The B+ packet layer: reading with acknowledgements, NAK and ENQ, and sending ahead.
#include "bplus_engine.h"

namespace orv::xfer::bplus {

int Engine::readChar(int seconds) { return s.line.readByte(s.line.context, static_cast<uint16_t>(seconds * 1000)); }

void Engine::sendRaw(const std::string& bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    int n = static_cast<int>(bytes.size());
    if (s.line.sendBytes) {
        s.line.sendBytes(s.line.context, p, n);
        return;
    }
    for (int i = 0; i < n; ++i) s.line.sendByte(s.line.context, p[i]);
}

void Engine::sendAck(int seq) { sendRaw(std::string{static_cast<char>(kDle), static_cast<char>('0' + seq)}); }

void Engine::transmit(const Slot& slot) {
    sendRaw(framePacket(slot.seq, slot.data, crc, masks, quoteLevel, ownParametersSent));
}

void Engine::acknowledgedUpTo(int seq) {
    bool known = false;
    for (const Slot& slot : outstanding) known |= slot.seq == seq;
    if (!known) return;  // a repeated acknowledgement
    while (!outstanding.empty()) {
        int freed = outstanding.front().seq;
        outstanding.pop_front();
        if (freed == seq) break;
    }
}

// Sequence digit, data to ETX, check. False for a bad packet (too long, late, damaged).
bool Engine::readBody(Packet& out, int& seq) {
    int digit = readChar(kInPacketSeconds);
    if (digit < '0' || digit > '9') return false;
    seq = digit - '0';
    uint8_t sum = bChecksumUpdate(0, static_cast<uint8_t>(digit));
    uint16_t reg = crc16Step(kBCrcStart, static_cast<uint8_t>(digit));
    std::string data;
    for (;;) {
        int c = readChar(kInPacketSeconds);
        if (c < 0) return false;
        if (c == kEtx) break;
        if (c == kEnq) {
            answerEnq();
            continue;
        }
        if (c == kDle) {
            c = readChar(kInPacketSeconds);
            if (c < 0) return false;
            c = unquote(static_cast<uint8_t>(c));
        }
        if (static_cast<int>(data.size()) >= packetSize) return false;
        data += static_cast<char>(c);
        sum = bChecksumUpdate(sum, static_cast<uint8_t>(c));
        reg = crc16Step(reg, static_cast<uint8_t>(c));
    }
    sum = bChecksumUpdate(sum, kEtx);
    reg = crc16Step(reg, kEtx);
    for (int i = 0; i < (crc ? 2 : 1); ++i) {
        int c = readChar(kInPacketSeconds);
        if (c == kDle) {
            int quoted = readChar(kInPacketSeconds);
            c = quoted < 0 ? -1 : unquote(static_cast<uint8_t>(quoted));
        }
        if (c < 0) return false;
        reg = crc16Step(reg, static_cast<uint8_t>(c));
        if (!crc && static_cast<uint8_t>(c) != sum) return false;
    }
    if (crc && reg != 0) return false;
    if (data.empty()) return false;
    out.type = data[0];
    out.data = std::move(data);
    return true;
}

ReadResult Engine::readPacket(Packet& out, bool wait, bool ack, bool startInPacket) {
    errors = 0;
    bool first = startInPacket;
    bool inPacket = startInPacket;
    for (;;) {
        if (errors >= kErrorLimit || cancelled()) return ReadResult::Failed;
        if (!inPacket) {
            int c = readChar(wait ? kWaitSeconds : 0);
            if (c < 0) {
                if (!wait) return ReadResult::Nothing;
                // Silence: ask for our outstanding packets' fate, or for the host's packet.
                if (!outstanding.empty()) {
                    sendRaw(std::string(2, static_cast<char>(kEnq)));
                    enqReplyAwaited = true;
                } else {
                    sendRaw(std::string(1, static_cast<char>(kNak)));
                }
                ++errors;
                continue;
            }
            if (c == kNak) {
                if (!outstanding.empty()) {
                    sendRaw(std::string(2, static_cast<char>(kEnq)));
                    enqReplyAwaited = true;
                    ++errors;
                }
                continue;
            }
            if (c == kEnq) {
                answerEnq();
                continue;
            }
            if (c == kEtx) {
                sendRaw(std::string(1, static_cast<char>(kNak)));
                ++errors;
                continue;
            }
            if (c != kDle) continue;
            int d = readChar(kInPacketSeconds);
            if (d >= '0' && d <= '9') {
                acknowledgedUpTo(d - '0');
                if (enqReplyAwaited) {
                    // The answer to our ENQ: whatever it did not acknowledge goes again.
                    enqReplyAwaited = false;
                    for (const Slot& slot : outstanding) transmit(slot);
                }
                if (!wait) continue;
                out = Packet{};
                return ReadResult::Nothing;  // an acknowledgement: the caller looks again
            }
            if (d == kEnq) answerEnq();
            if (d != 'B') continue;  // ";" (wait) and anything else: keep reading
        }
        inPacket = false;
        int seq = 0;
        Packet p;
        if (!readBody(p, seq)) {
            sendRaw(std::string(1, static_cast<char>(kNak)));
            ++errors;
            continue;
        }
        // The run starts inside the host's packet, so its number sets where we are.
        if (first || p.type == 'F' || seq == (sequence + 1) % 10) {
            sequence = seq;
            lastReceived = seq;
            if (ack) sendAck(seq);
            out = std::move(p);
            return ReadResult::Packet;
        }
        first = false;
        if (seq == lastReceived) {
            sendAck(seq);  // a repeat: acknowledged again and dropped
            ++errors;
        } else if ((lastReceived - seq + 10) % 10 < kSlots) {
            // An older packet of the host's window sent again: NAKing it would make the
            // host resend its window once more, and again for every copy of that.
            continue;
        } else {
            sendRaw(std::string(1, static_cast<char>(kNak)));
            ++errors;
        }
    }
}

ReadResult Engine::nextPacket(Packet& out, bool ack, bool startInPacket) {
    for (;;) {
        ReadResult r = readPacket(out, true, ack, startInPacket);
        if (r != ReadResult::Nothing) return r;
        startInPacket = false;
    }
}

bool Engine::send(const std::string& data, Packet& interruption) {
    while (static_cast<int>(outstanding.size()) >= window || static_cast<int>(outstanding.size()) >= kSlots) {
        ReadResult r = readPacket(interruption, true, true);
        if (r == ReadResult::Failed) {
            interruption = Packet{};
            return false;
        }
        if (r == ReadResult::Packet) return false;
    }
    sequence = (sequence + 1) % 10;
    outstanding.push_back(Slot{sequence, data});
    transmit(outstanding.back());
    return true;
}

bool Engine::waitAllAcknowledged(Packet& interruption) {
    while (!outstanding.empty()) {
        ReadResult r = readPacket(interruption, true, true);
        if (r == ReadResult::Failed) {
            interruption = Packet{};
            return false;
        }
        if (r == ReadResult::Packet) return false;
    }
    return true;
}

void Engine::sendFailure(char reason, const std::string& text) {
    Packet ignored;
    waitAllAcknowledged(ignored);
    if (send(std::string("F") + reason + text, ignored)) waitAllAcknowledged(ignored);
    // Let the host's remaining packets run out: a short silence ends it.
    while (readChar(2) >= 0) {
    }
}

void Engine::reportFailedSend(bool gotPacket, const Packet& p) {
    if (!gotPacket || p.type == 0) {
        message("Remote is not responding");
    } else if (p.type != 'F') {
        sendFailure('E', "Unexpected packet type");
        message("Unexpected packet type");
    } else if (p.data.size() < 2) {
        message("Empty error packet from remote");
    } else {
        message(p.data.substr(1, 78));
    }
}

}  // namespace orv::xfer::bplus

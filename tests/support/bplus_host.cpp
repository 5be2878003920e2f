/*
 * Runs one scripted transfer over a byte line in a single blocking call that returns 0 on success
 * and 1 otherwise. Wire holds the session state: read() turns incoming bytes into one event,
 * serviceOnce() reacts to it while sent packets wait, and waitAcks() and sendWindowed() repeat
 * that until the window allows going on. The call operator is the script on top: parameters, then
 * the request, then a sending or a receiving loop. The receiving loop uses read() and take()
 * directly, since nothing of its own is waiting by then. take() does not acknowledge a newly
 * accepted packet, so its callers have to.
 */
#include "support/bplus_host.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <utility>

namespace orvtest {
namespace {

using orv::xfer::XferServices;

constexpr uint8_t ETX = 0x03, ENQ = 0x05, DLE = 0x10, NAK = 0x15;
constexpr int kTries = 20;

bool maskedByDefault(uint8_t c) { return c == 0x03 || c == 0x05 || c == 0x10 || c == 0x11 || c == 0x13 || c == 0x15; }

// Rotates the sum left by one bit, then adds the byte with the carry brought round to bit 0. With
// sum 0xC0 and byte 0x90: doubling gives 0x180, which becomes 0x81; adding gives 0x111, which
// becomes 0x12.
uint8_t checksumStep(uint8_t sum, uint8_t c) {
    unsigned s = sum * 2u;
    if (s > 255) s = (s & 0xFF) | 1;
    s += c;
    if (s > 255) s = (s & 0xFF) + 1;
    return static_cast<uint8_t>(s);
}

// One byte of a CRC with polynomial 0x1021, high bit first. The starting value is the caller's:
// packets and file prefixes both begin at 0xFFFF.
uint16_t crcStep(uint16_t crc, uint8_t c) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i)
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    return crc;
}

struct Wire {
    const XferServices& s;
    bool crc = false;
    // Stays true until the parameters are agreed; up to then every byte below 0x20 is quoted, not
    // just the masked set.
    bool quoteAll = true;
    // One sequence value for both directions, as the protocol has it: every packet sent
    // or accepted moves it; ours go out as value + 1, the terminal's are taken only as
    // value + 1 (a failure packet whatever its number). The terminal answered the ENQ
    // that starts a session with DLE "0", so the first packet carries 1.
    int seq = 0;
    int lastIn = -1;  // digit of the terminal's last packet accepted
    int window = 1;
    int readMs = 10000;
    // Packets sent but not yet acknowledged, oldest first, as number and unquoted data. The frame
    // is built again for each resend, so crc and quoteAll may change only while this is empty.
    std::deque<std::pair<int, std::string>> pending;
    int resends = 0;
    // Excessive retransmission is held back: after one resend for a NAK, later NAKs are
    // taken for the same loss until an acknowledgement moves the window on.
    bool resentForNak = false;

    Wire(const XferServices& services, int readTimeoutMs) : s(services), readMs(readTimeoutMs) {}

    void raw(const std::string& bytes) {
        for (unsigned char c : bytes) s.line.sendByte(s.line.context, c);
    }
    // A quoted byte goes out as DLE and the byte plus 0x40, so ETX (0x03) becomes 0x10 0x43. Bytes
    // from 0x20 up, including 0x80 to 0x9F, pass as they are.
    void quoted(uint8_t c, std::string& out) const {
        if (c < 0x20 && (quoteAll || maskedByDefault(c))) {
            out += static_cast<char>(DLE);
            out += static_cast<char>(c + 0x40);
        } else {
            out += static_cast<char>(c);
        }
    }
    // Both checks run over the digit, the unquoted data and the closing ETX, but not over DLE "B"
    // or the quoting. The check bytes are quoted too, as they can take a control value themselves.
    std::string frame(int seq, const std::string& data) const {
        std::string out{static_cast<char>(DLE), 'B', static_cast<char>('0' + seq)};
        uint8_t sum = checksumStep(0, static_cast<uint8_t>('0' + seq));
        uint16_t reg = crcStep(0xFFFF, static_cast<uint8_t>('0' + seq));
        for (unsigned char c : data) {
            quoted(c, out);
            sum = checksumStep(sum, c);
            reg = crcStep(reg, c);
        }
        out += static_cast<char>(ETX);
        sum = checksumStep(sum, ETX);
        reg = crcStep(reg, ETX);
        if (crc) {
            quoted(static_cast<uint8_t>(reg >> 8), out);
            quoted(static_cast<uint8_t>(reg), out);
        } else {
            quoted(sum, out);
        }
        return out;
    }
    void ack(int seq) { raw(std::string{static_cast<char>(DLE), static_cast<char>('0' + seq)}); }
    void nak() { raw(std::string(1, static_cast<char>(NAK))); }
    // The first packet of a session goes without DLE "B": the terminal's detector took them.
    void sendPacket(const std::string& data, bool withoutLead = false) {
        seq = (seq + 1) % 10;
        pending.emplace_back(seq, data);
        std::string f = frame(seq, data);
        raw(withoutLead ? f.substr(2) : f);
    }
    void resendAll() {
        ++resends;
        for (auto& [seq, data] : pending) raw(frame(seq, data));
    }
    // An acknowledgement covers the older packets as well: with 4, 5 and 6 waiting, digit 5
    // removes 4 and 5. A digit that matches nothing waiting is ignored, so a late or repeated
    // acknowledgement does no harm to the queue.
    void acked(int digit) {
        bool known = std::any_of(pending.begin(), pending.end(), [&](auto& p) { return p.first == digit; });
        while (known && !pending.empty()) {
            int seq = pending.front().first;
            pending.pop_front();
            resentForNak = false;
            if (seq == digit) break;
        }
    }

    // Timeout means silence between packets; silence once DLE "B" has come gives Bad, as does a
    // wrong check. After Bad the data may be partial and must not be used.
    enum class Kind { Packet, Ack, Nak, Enq, Timeout, Bad };
    // The wait applies to each byte, not to a whole packet, and is passed on as 16 bits, so it has
    // to stay within 65535 ms.
    int rd(int ms) { return s.line.readByte(s.line.context, static_cast<uint16_t>(ms)); }
    Kind read(std::string& data, int& digit) {
        int ms = readMs;
        for (;;) {
            int c = rd(ms);
            if (c < 0) return Kind::Timeout;
            if (c == NAK) return Kind::Nak;
            if (c == ENQ) return Kind::Enq;
            if (c != DLE) continue;
            int d = rd(ms);
            if (d >= '0' && d <= '9') {
                digit = d - '0';
                return Kind::Ack;
            }
            if (d != 'B') continue;
            int q = rd(ms);
            if (q < '0' || q > '9') return Kind::Bad;
            digit = q - '0';
            uint8_t sum = checksumStep(0, static_cast<uint8_t>(q));
            uint16_t reg = crcStep(0xFFFF, static_cast<uint8_t>(q));
            data.clear();
            for (;;) {
                int b = rd(ms);
                if (b < 0 || data.size() > 2000) return Kind::Bad;
                // Tested before unquoting, so a bare ETX ends the data while a quoted one is kept
                // as a data byte.
                if (b == ETX) break;
                if (b == DLE) {
                    b = rd(ms);
                    if (b < 0) return Kind::Bad;
                    // Undoes the quoting for both control ranges: 0x43 gives 0x03, while 0x63
                    // first becomes 0xE3 and then gives 0x83.
                    b = ((b > 0x5F) ? b + 0x80 : b) & 0x9F;
                }
                data += static_cast<char>(b);
                sum = checksumStep(sum, static_cast<uint8_t>(b));
                reg = crcStep(reg, static_cast<uint8_t>(b));
            }
            sum = checksumStep(sum, ETX);
            reg = crcStep(reg, ETX);
            for (int i = 0; i < (crc ? 2 : 1); ++i) {
                int b = rd(ms);
                if (b == DLE) {
                    b = rd(ms);
                    if (b < 0) return Kind::Bad;
                    b = ((b > 0x5F) ? b + 0x80 : b) & 0x9F;
                }
                if (b < 0) return Kind::Bad;
                reg = crcStep(reg, static_cast<uint8_t>(b));
                if (!crc && b != sum) return Kind::Bad;
            }
            // Running the received CRC, high byte first, through the same register leaves zero
            // when the packet is intact.
            if (crc && reg != 0) return Kind::Bad;
            return Kind::Packet;
        }
    }

    // A packet of the terminal's: true when it is the next one (now accepted); a repeat
    // is acknowledged again, one out of sequence is counted and dropped (the terminal's
    // timeout or ENQ brings it again).
    bool take(const std::string& data, int digit, std::string& packet) {
        // The second test matters once the numbers wrap: if the last packet taken was 2 and the
        // host has since sent 3 up to 9, 0 and 1, then another 2 is the next packet and not a
        // repeat.
        if (digit == lastIn && digit != (seq + 1) % 10) {
            ack(digit);
            return false;
        }
        if (digit != (seq + 1) % 10 && (data.empty() || data[0] != 'F')) {
            ++outOfSequence;
            return false;
        }
        // Taking the terminal's number moves the shared value, so the host's next packet follows
        // it. This also holds for a failure packet that came with an unexpected number.
        seq = lastIn = digit;
        packet = data;
        return true;
    }
    int outOfSequence = 0;

    // Handles one event while our packets wait; a packet from the terminal is returned.
    enum class Step { Ok, Packet, GaveUp };
    // The caller owns tries, which counts NAKs and timeouts together and is not reset by progress;
    // the 21st gives up. A timeout resends whatever resentForNak says, because silence may mean
    // the earlier resend was lost too.
    Step serviceOnce(std::string& packet, int& tries) {
        std::string data;
        int digit = 0;
        switch (read(data, digit)) {
        case Kind::Ack: acked(digit); return Step::Ok;
        case Kind::Nak:
            if (++tries > kTries) return Step::GaveUp;
            if (!resentForNak) resendAll();
            resentForNak = true;
            return Step::Ok;
        case Kind::Timeout:
            if (++tries > kTries) return Step::GaveUp;
            resendAll();
            return Step::Ok;
        case Kind::Enq: ack(lastIn < 0 ? seq : lastIn); return Step::Ok;
        case Kind::Bad: nak(); return Step::Ok;
        case Kind::Packet: return take(data, digit, packet) ? Step::Packet : Step::Ok;
        }
        return Step::Ok;
    }
    Step waitAcks(std::string& packet) {
        int tries = 0;
        while (!pending.empty()) {
            Step st = serviceOnce(packet, tries);
            if (st != Step::Ok) return st;
        }
        return Step::Ok;
    }
    // Sends the data only when it returns Ok. If the terminal's packet arrives while the window is
    // full, that packet is handed back and the data stays unsent.
    Step sendWindowed(const std::string& data, std::string& packet) {
        int tries = 0;
        while (static_cast<int>(pending.size()) >= window) {
            Step st = serviceOnce(packet, tries);
            if (st != Step::Ok) return st;
        }
        sendPacket(data);
        return Step::Ok;
    }
};

std::string parameters(const BPlusHost& h) {
    std::string tp(18, '\0');
    tp[0] = '+';
    tp[1] = static_cast<char>(h.window);
    tp[2] = static_cast<char>(h.window);
    tp[3] = static_cast<char>(h.blocks);
    tp[4] = h.crc ? 1 : 0;
    // One bit for each control character, the lowest in the high bit: 0x03 and 0x05 make byte 7
    // 0x14, and 0x10, 0x11, 0x13 and 0x15 make byte 9 0xD4.
    for (uint8_t c = 0; c < 32; ++c)
        if (maskedByDefault(c))
            tp[7 + c / 8] = static_cast<char>(static_cast<uint8_t>(tp[7 + c / 8]) | (0x80 >> (c % 8)));
    tp[15] = static_cast<char>(h.downloadResume);
    tp[17] = 1;
    return tp;
}

uint16_t crcOf(const std::string& data) {
    uint16_t reg = 0xFFFF;
    for (unsigned char c : data) reg = crcStep(reg, c);
    return reg;
}

}  // namespace

int BPlusHost::operator()(const XferServices& s) {
    Wire w(s, readMs);
    w.seq = startSequence % 10;
    std::string packet;
    bool lead = true;  // the next packet is the session's first
    if (offerParameters) {
        w.sendPacket(parameters(*this), true);
        lead = false;
        if (w.waitAcks(packet) != Wire::Step::Ok) return 1;
        // The terminal's own parameters.
        int tries = 0;
        Wire::Step st;
        while ((st = w.serviceOnce(packet, tries)) == Wire::Step::Ok) {
        }
        if (st != Wire::Step::Packet || packet.size() < 18 || packet[0] != '+') return 1;
        w.ack(w.lastIn);
        // Safe to switch here because waitAcks() has emptied the queue. Each setting falls to what
        // both sides can do: a window of 2 against the terminal's 1 gives 1, and it never drops
        // below 1. The agreed block size overwrites the caller's field.
        w.crc = crc && packet[4] != 0;
        w.window = std::max(1, std::min<int>(window, static_cast<uint8_t>(packet[2])));
        blocks = std::min<uint8_t>(blocks, static_cast<uint8_t>(packet[3]));
        w.quoteAll = false;
        if (request == Request::ParametersOnly) return 0;
    }
    size_t block = blocks * 128u;
    char direction = request == Request::Upload ? 'U' : request == Request::Bad ? 'X' : 'D';
    w.sendPacket(std::string("T") + direction + transferType + fileName, lead);

    auto takeFailure = [&](const std::string& p) {
        failures.push_back(p);
        w.ack(w.lastIn);
        return 1;
    };

    if (request == Request::Download) {
        size_t offset = 0;
        Wire::Step st = w.waitAcks(packet);
        if (st == Wire::Step::Packet && packet.rfind("Tr", 0) == 0) {
            resumeRequest = packet;
            w.ack(w.lastIn);
            w.pending.clear();  // the resume request answers our request
            char* end = nullptr;
            // The data after "Tr" is read as two decimal numbers, a size and the CRC of that many
            // bytes. The resume holds only if the host's file has the same prefix; otherwise "Tf"
            // goes out and offset stays 0, so the whole file is sent.
            long size = std::strtol(packet.c_str() + 2, &end, 10);
            long crcGiven = std::strtol(end, nullptr, 10);
            if (acceptResume && size >= 0 && static_cast<size_t>(size) <= file.size() &&
                crcOf(file.substr(0, static_cast<size_t>(size))) == crcGiven) {
                offset = static_cast<size_t>(size);
                resumedAt = offset;
            } else if (w.sendWindowed("Tf", packet) != Wire::Step::Ok) {
                return takeFailure(packet);
            }
        } else if (st == Wire::Step::Packet) {
            return takeFailure(packet);
        } else if (st != Wire::Step::Ok) {
            return 1;
        }
        if (sendFileInformation) {
            std::string ti = "TI" + fileName + '\0' + std::to_string(file.size());
            if (w.sendWindowed(ti, packet) != Wire::Step::Ok) return takeFailure(packet);
        }
        int k = 0;
        // k counts packets from the resume point, not from the start of the file. With 4 blocks,
        // 1300 bytes go as 512, 512 and 276; an empty file goes straight to "TC".
        for (size_t at = offset; at < file.size(); at += block, ++k) {
            if (k == failAt) {
                w.sendWindowed("FXHost gave up on this file", packet);
                w.waitAcks(packet);
                return 1;
            }
            if (k == enqAt) w.raw(std::string(1, static_cast<char>(ENQ)));
            if (w.sendWindowed("N" + file.substr(at, block), packet) != Wire::Step::Ok) return takeFailure(packet);
        }
        if (w.sendWindowed("TC", packet) != Wire::Step::Ok) return takeFailure(packet);
        // "TC" being sent is not enough: the transfer counts as completed only when every waiting
        // packet is acknowledged.
        if (w.waitAcks(packet) != Wire::Step::Ok) return takeFailure(packet);
        completed = true;
        resends = w.resends;
        outOfSequence = w.outOfSequence;
        return 0;
    }

    // Upload, or a bad request: the host receives.
    Wire::Step st = w.waitAcks(packet);
    if (st == Wire::Step::Packet) return takeFailure(packet);
    if (st != Wire::Step::Ok) return 1;
    int k = 0;
    int tries = 0;
    for (;;) {
        std::string data;
        int digit = 0;
        switch (w.read(data, digit)) {
        case Wire::Kind::Packet: {
            // k moves only for the next expected data packet, so repeats do not shift the count.
            // The refused packet is not taken and seq stays put; when it comes again k is already
            // past nakAt, and it is accepted.
            if (digit == (w.seq + 1) % 10 && data[0] == 'N' && k++ == nakAt) {
                ++naksSent;
                w.nak();
                continue;
            }
            std::string taken;
            if (!w.take(data, digit, taken)) continue;
            w.ack(digit);
            if (data[0] == 'N') {
                received += data.substr(1);
            } else if (data == "TC") {
                completed = true;
                outOfSequence = w.outOfSequence;
                return 0;
            } else if (data[0] == 'F') {
                failures.push_back(data);
                return 1;
            }
            break;
        }
        case Wire::Kind::Enq:
            ++enqsAnswered;
            w.ack(w.lastIn);
            break;
        case Wire::Kind::Bad: w.nak(); break;
        case Wire::Kind::Timeout:
            // Timeouts add up over the whole upload; data arriving in between does not reset them.
            if (++tries > kTries) return 1;
            w.nak();
            break;
        default: break;
        }
    }
}

}  // namespace orvtest

#include "kermit_packet.h"

namespace orv::xfer::kermit {

uint8_t blockCheck(const uint8_t* chars, int count) {
    unsigned s = 0;
    for (int i = 0; i < count; ++i) s += chars[i];
    s &= 0xFF;
    return tochar((s + ((s & 0xC0) >> 6)) & 0x3F);
}

uint16_t crcCheck(const uint8_t* chars, int count) {
    unsigned crc = 0;
    for (int i = 0; i < count; ++i) {
        unsigned c = chars[i];
        crc = (crc >> 4) ^ (((crc ^ c) & 0x0F) * 0x1081);
        crc = (crc >> 4) ^ (((crc ^ (c >> 4)) & 0x0F) * 0x1081);
    }
    return static_cast<uint16_t>(crc);
}

std::string checkChars(const uint8_t* chars, int count, int checkType) {
    if (checkType != 3) return std::string(1, static_cast<char>(blockCheck(chars, count)));
    uint16_t crc = crcCheck(chars, count);
    return {static_cast<char>(tochar((crc >> 12) & 0x0F)), static_cast<char>(tochar((crc >> 6) & 0x3F)),
            static_cast<char>(tochar(crc & 0x3F))};
}

void encodeByte(uint8_t byte, uint8_t prefix, std::string& out) {
    uint8_t low = byte & 0x7F;
    if (low < 0x20 || low == 0x7F) {
        out += static_cast<char>(prefix);
        out += static_cast<char>(ctl(byte));
    } else if (low == prefix) {
        // The prefix goes out as itself behind the prefix, with its top bit as it was:
        // a peer takes a prefixed printable character literally, so flipping 0xA3 to 0xE3
        // would arrive as 0xE3.
        out += static_cast<char>(prefix);
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(byte);
    }
}

std::string decodeData(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(data[i]);
        if (c == '#' && i + 1 < data.size()) {
            uint8_t next = static_cast<uint8_t>(data[++i]);
            out += static_cast<char>((next & 0x7F) == '#' ? next : ctl(next));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string ownSendInit() {
    return std::string{static_cast<char>(tochar(94)),
                       static_cast<char>(tochar(10)),
                       static_cast<char>(tochar(0)),
                       static_cast<char>(ctl(0)),
                       static_cast<char>(tochar('\r')),
                       '#',
                       'N',
                       '3'};
}

Params parseSendInit(const std::string& data, bool senderDefaults) {
    Params p;
    auto field = [&](size_t i) { return i < data.size() ? static_cast<uint8_t>(data[i]) : 0; };
    if (data.size() > 0) p.maxl = unchar(field(0));
    if (data.size() > 1) p.time = unchar(field(1));
    if (data.size() > 2) p.npad = unchar(field(2));
    if (data.size() > 3) p.padc = ctl(field(3));
    if (data.size() > 4) p.eol = static_cast<uint8_t>(unchar(field(4)));
    if (data.size() > 5) p.qctl = field(5);
    if (data.size() > 7) p.checkType = field(7) == '3' ? 3 : 1;
    // Values a peer cannot mean: a packet too short for any data, negative counts.
    if (p.maxl < 10 || p.maxl > 94) p.maxl = 80;
    if (p.time < 0) p.time = 0;
    if (p.npad < 0 || p.npad > 94) p.npad = 0;
    if (senderDefaults) {
        if (p.eol == 0) p.eol = '\n';
        if (p.qctl == 0) p.qctl = '#';
    }
    return p;
}

std::string buildPacket(const Params& peer, int seq, char type, const std::string& data, int checkType) {
    std::string p(static_cast<size_t>(peer.npad), static_cast<char>(peer.padc));
    p += static_cast<char>(kSoh);
    size_t checked = p.size();
    p += static_cast<char>(tochar(static_cast<int>(data.size()) + 2 + checkLength(checkType)));
    p += static_cast<char>(tochar(seq & 63));
    p += type;
    p += data;
    p += checkChars(reinterpret_cast<const uint8_t*>(p.data() + checked), static_cast<int>(p.size() - checked),
                    checkType);
    p += static_cast<char>(peer.eol);
    return p;
}

int LineInput::get(uint16_t timeoutMs) {
    if (at_ < count_) return buffer_[at_++];
    if (!s_.line.readBytes) return s_.line.readByte(s_.line.context, timeoutMs);
    int n = s_.line.readBytes(s_.line.context, buffer_, static_cast<int>(sizeof buffer_), timeoutMs);
    if (n <= 0) return -1;
    count_ = n;
    at_ = 1;
    return buffer_[0];
}

namespace {

enum : int { kRestart = -2 };

// One character inside a packet: a late one reads as 0xFF, an SOH restarts the packet.
int packetChar(LineInput& in) {
    int c = in.get(kCharTimeoutMs);
    if (c < 0) return 0xFF;
    return c == kSoh ? kRestart : c;
}

bool waitForSoh(LineInput& in, uint32_t waitMs) {
    const XferServices& s = in.services();
    uint32_t start = s.line.ticks ? s.line.ticks(s.line.context) : 0;
    uint32_t waited = 0;
    for (;;) {
        if (s.line.cancelled && s.line.cancelled(s.line.context)) return false;
        if (s.line.lineGone && s.line.lineGone(s.line.context)) return false;  // no packet can come
        int c = in.get(kCharTimeoutMs);
        if (c == kSoh) return true;
        if (c >= 0) continue;
        waited = s.line.ticks ? s.line.ticks(s.line.context) - start : waited + kCharTimeoutMs;
        if (waited >= waitMs) return false;
    }
}

// Reads LEN, SEQ, TYPE, the data, the check and the end of line after one SOH.
// Returns false when an SOH started the packet again.
bool readBody(LineInput& in, Packet& p, int checkType) {
    uint8_t head[3];
    for (uint8_t& h : head) {
        int c = packetChar(in);
        if (c == kRestart) return false;
        h = static_cast<uint8_t>(c);
    }
    int length = unchar(head[0]) - 2 - checkLength(checkType);
    std::string data;
    while (static_cast<int>(data.size()) < length) {
        int c = packetChar(in);
        if (c == kRestart) continue;  // an SOH among the data is skipped
        data += static_cast<char>(c);
    }
    std::string check;
    for (int i = 0; i < checkLength(checkType); ++i) {
        int c = packetChar(in);
        if (c == kRestart) return false;
        check += static_cast<char>(c);
    }
    if (packetChar(in) == kRestart) return false;  // the end of line was a new start
    std::string checked(reinterpret_cast<const char*>(head), 3);
    checked += data;
    std::string want =
        checkChars(reinterpret_cast<const uint8_t*>(checked.data()), static_cast<int>(checked.size()), checkType);
    if (length >= 0 && check != want && checkType == 3 && head[2] == 'S') {
        // A send-init sent again after its answer was lost still has the type 1 check:
        // the same characters, split one check character later.
        data += check.substr(0, 2);
        check.erase(0, 2);
        checked += data.substr(data.size() - 2);
        want = checkChars(reinterpret_cast<const uint8_t*>(checked.data()), static_cast<int>(checked.size()), 1);
    }
    if (length < 0 || check != want) {
        p = Packet{};
        return true;
    }
    p.type = static_cast<char>(head[2]);
    p.seq = unchar(head[1]) & 63;
    p.data = std::move(data);
    return true;
}

}  // namespace

Packet readPacket(LineInput& in, uint32_t waitMs, int checkType) {
    const XferServices& s = in.services();
    Packet p;
    if (!waitForSoh(in, waitMs)) return p;
    while (!readBody(in, p, checkType)) {
        if (s.line.cancelled && s.line.cancelled(s.line.context)) return Packet{};
    }
    return p;
}

bool sendPacket(const XferServices& s, const std::string& packet) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
    int count = static_cast<int>(packet.size());
    if (s.line.sendBytes) return s.line.sendBytes(s.line.context, bytes, count) == count;
    for (int i = 0; i < count; ++i)
        if (s.line.sendByte(s.line.context, bytes[i]) != 1) return false;
    return true;
}

}  // namespace orv::xfer::kermit

// The B+ engine's state and its packet layer: reading packets with acknowledgement,
// NAK and ENQ handling, and sending packets ahead within the window.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "bplus.h"
#include "bplus_packet.h"

namespace orv::xfer::bplus {

inline constexpr int kSlots = 5;             // packets kept for resending
inline constexpr int kErrorLimit = 10;       // per packet read
inline constexpr int kWaitSeconds = 30;      // for the first character of a packet
inline constexpr int kInPacketSeconds = 10;  // between characters inside a packet
inline constexpr int kDefaultPacketSize = 4 * 128 + 1;

struct Packet {
    char type = 0;     // first data byte; 0: none
    std::string data;  // whole packet data, type included
};

enum class ReadResult { Packet, Nothing, Failed };

struct Engine {
    const XferServices& s;
    const BPlusFiles& files;

    int packetSize = kDefaultPacketSize;  // type byte plus data bytes
    int window = 1;                       // packets that may wait for acknowledgement
    bool crc = false;
    int quoteLevel = kQuoteNormal;
    bool ownParametersSent = false;  // allows quoting of 0x80..0x9F
    Masks masks = Masks::defaults();
    // One sequence value for both directions: every packet sent or accepted moves it;
    // a packet goes out as value + 1, and one comes in only as value + 1.
    int sequence = 0;
    int lastReceived = 0;  // digit of the last packet accepted (repeats, ENQ)
    int errors = 0;
    bool enqReplyAwaited = false;
    uint8_t downloadResume = 0;  // negotiated bytes 15, 16, 17 and 6
    uint8_t uploadResume = 0;
    uint8_t fileInformation = 0;
    uint8_t options = 0;

    struct Slot {
        int seq;
        std::string data;
    };
    std::deque<Slot> outstanding;
    uint32_t bytesDone = 0;

    Engine(const XferServices& services, const BPlusFiles& f) : s(services), files(f) {}

    // Port.
    int readChar(int seconds);
    void sendRaw(const std::string& bytes);
    void sendAck(int seq);
    bool cancelled() const { return s.line.cancelled && s.line.cancelled(s.line.context); }

    // Reads one packet. wait: up to kWaitSeconds for it to begin, else only what is
    // already there. ack: acknowledge it when accepted. startInPacket: DLE "B" has been
    // read already.
    ReadResult readPacket(Packet& out, bool wait, bool ack, bool startInPacket = false);
    // Waits for the host's next packet, taking acknowledgements on the way.
    ReadResult nextPacket(Packet& out, bool ack, bool startInPacket = false);
    // Sends a packet within the window; a packet of the host's that arrives meanwhile
    // stops it (returned in interruption).
    bool send(const std::string& data, Packet& interruption);
    bool waitAllAcknowledged(Packet& interruption);
    // A failure packet after everything outstanding is acknowledged, then the host's
    // packets are let run out.
    void sendFailure(char reason, const std::string& text);
    // The text for a windowed send that failed.
    void reportFailedSend(bool gotPacket, const Packet& p);

    // Reports.
    void message(const std::string& text) {
        if (s.reports.message) s.reports.message(s.reports.context, text.c_str());
    }
    void progress(uint32_t count) {
        bytesDone += count;
        if (s.reports.progress) s.reports.progress(s.reports.context, bytesDone, 0);
    }

private:
    bool readBody(Packet& out, int& seq);
    void transmit(const Slot& slot);
    void acknowledgedUpTo(int seq);
    void answerEnq() { sendAck(lastReceived); }
};

// The exchange and its parts.
int runExchange(Engine& e);
void answerTransportParameters(Engine& e, const Packet& host);
int download(Engine& e, const std::string& name);
int upload(Engine& e, const std::string& name);

}  // namespace orv::xfer::bplus

// The Kermit receiver: receive-init, then file headers and their data until a break.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/received_name.h"
#include "kermit.h"
#include "kermit_session.h"

namespace orv::xfer {
namespace {

using namespace kermit;

enum class State { ReceiveInit, File, Data, Complete, Abort };

// Senders announce names in Kermit's normal form, upper case; a name with no lower-case
// letter is taken in lower case, as Kermit receivers on case-sensitive systems do.
std::string localName(std::string name) {
    for (char c : name)
        if (c >= 'a' && c <= 'z') return name;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

struct Receiver : Session {
    int fd = -1;
    uint32_t bytesDone = 0;

    using Session::Session;
    ~Receiver() { closeFile(); }

    void closeFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    void ack(int seq, const std::string& data = "") { send('Y', data, seq); }

    // A bad or missing packet is answered with N for the expected number.
    State nak(State stay) {
        if (!attemptsLeft()) return State::Abort;
        send('N', "", n);
        return stay;
    }

    // The sender did not see our answer to its previous packet: answer it again.
    State reanswer(State stay, const std::string& data = "") {
        if (++previousRetries > kMaxAttempts + 1) return State::Abort;
        ack(previous(), data);
        return stay;
    }

    State receiveInit() {
        Packet p = read();
        switch (p.type) {
        case 'S':
            peer = parseSendInit(p.data, false);
            n = p.seq;
            ack(n, ownSendInit());
            checkType = agreedCheck(peer);
            advance();
            return State::File;
        case 0: return nak(State::ReceiveInit);
        case 'E': aborting(p); return State::Abort;
        default: return State::Abort;
        }
    }

    State openFile(const Packet& p) {
        std::string announced = decodeData(p.data);
        char source[kNameBufferSize] = {};
        char dest[kNameBufferSize] = {};
        // The local name is the frame's to choose (a plain, fresh name); we only offer
        // the announced one as Kermit receivers take it.
        std::string offered = localName(announced);
        fitReceivedName(offered.c_str(), offered.size(), source, sizeof source);
        if (s.reports.fileStartsReceive) s.reports.fileStartsReceive(s.reports.context, source, dest);
        dest[kNameBufferSize - 1] = 0;
        fd = ::open(dest, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            message("Cannot create %s", dest);
            return State::Abort;
        }
        message("Receiving %s", announced);
        bytesDone = 0;
        if (s.reports.resetProgress) s.reports.resetProgress(s.reports.context);
        ack(n);
        advance();
        return State::Data;
    }

    State file() {
        Packet p = read();
        if (p.type == 'F' && p.seq == n) return openFile(p);
        if (p.type == 'S' && p.seq == previous()) return reanswer(State::File, ownSendInit());
        if (p.type == 'Z' && p.seq == previous()) return reanswer(State::File);
        if (p.type == 'B' && p.seq == n) {
            ack(n);
            return State::Complete;
        }
        if (p.type == 0) return nak(State::File);
        if (p.type == 'E') aborting(p);
        return State::Abort;
    }

    State data() {
        Packet p = read();
        if (p.type == 'D' && p.seq == n) {
            std::string bytes = decodeData(p.data);
            if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return State::Abort;
            bytesDone += static_cast<uint32_t>(bytes.size());
            if (s.reports.progress)
                s.reports.progress(s.reports.context, bytesDone, static_cast<uint16_t>(bytes.size()));
            ack(n);
            advance();
            return State::Data;
        }
        // A repeated data packet is acknowledged empty: data in an acknowledgement of D
        // asks the sender to stop the file ("X") or the batch ("Z").
        if ((p.type == 'D' || p.type == 'F') && p.seq == previous()) return reanswer(State::Data);
        if (p.type == 'Z' && p.seq == n) {
            ack(n);
            closeFile();
            advance();
            return State::File;
        }
        if (p.type == 0) return nak(State::Data);
        if (p.type == 'E') aborting(p);
        return State::Abort;
    }

    int run() {
        State state = State::ReceiveInit;
        for (;;) {
            switch (state) {
            case State::ReceiveInit: state = receiveInit(); break;
            case State::File: state = file(); break;
            case State::Data: state = data(); break;
            case State::Complete: return 0;
            case State::Abort: return 1;
            }
        }
    }
};

}  // namespace

int kermitReceive(const XferServices& services) {
    Receiver receiver(services);
    return receiver.run();
}

}  // namespace orv::xfer

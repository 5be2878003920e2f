// The Kermit sender: send-init, then per file a file header, data and end of file, and
// a break at the end of the batch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kermit.h"
#include "kermit_session.h"

namespace orv::xfer {
namespace {

using namespace kermit;

enum class State { SendInit, File, Data, EndOfFile, Break, Complete, Abort };

struct Sender : Session {
    char source[kNameBufferSize] = {};
    char dest[kNameBufferSize] = {};
    int fd = -1;
    bool fileEnded = false;
    std::string pending;  // the encoded data of the current D packet
    uint32_t bytesDone = 0;
    // File bytes read ahead: a read per byte would cost more than the packet itself and
    // lengthen every turnaround.
    uint8_t readAhead[8192];
    int readAt = 0, readCount = 0;

    using Session::Session;
    ~Sender() { closeFile(); }

    void closeFile() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        readAt = readCount = 0;
    }

    // The next file byte, or -1 at the end of the file (or on a read error).
    int nextByte() {
        if (readAt == readCount) {
            ssize_t got;
            do got = ::read(fd, readAhead, sizeof readAhead);
            while (got < 0 && errno == EINTR);
            if (got <= 0) return -1;
            readAt = 0;
            readCount = static_cast<int>(got);
        }
        return readAhead[readAt++];
    }

    // Asks the control for the next file; false when there is none.
    bool nextFile() {
        std::memset(source, 0, sizeof source);
        std::memset(dest, 0, sizeof dest);
        if (s.reports.fileStartsSend) s.reports.fileStartsSend(s.reports.context, source, dest);
        source[kNameBufferSize - 1] = 0;
        return source[0] != 0;
    }

    // Takes file bytes until the encoded data reaches the other side's limit less eight.
    // False when the file had nothing more.
    bool fill() {
        pending.clear();
        uint32_t taken = 0;
        int limit = peer.maxl - 8;
        while (static_cast<int>(pending.size()) < limit && !fileEnded) {
            int byte = nextByte();
            if (byte < 0) {
                fileEnded = true;
                break;
            }
            encodeByte(static_cast<uint8_t>(byte), peer.qctl, pending);
            ++taken;
        }
        if (taken == 0) return false;
        // Progress counts the file bytes the packet carries, not its encoded length.
        bytesDone += taken;
        if (s.reports.progress) s.reports.progress(s.reports.context, bytesDone, static_cast<uint16_t>(peer.maxl));
        return true;
    }

    // One packet and its answer: acknowledged (Y with n, or N with n + 1), again, or
    // an error packet.
    enum class Answer { Acked, Again, Error, Other };
    Answer exchange(char type, const std::string& data, Packet& answer) {
        send(type, data, n);
        answer = read();
        if (answer.type == 'Y' && answer.seq == n) return Answer::Acked;
        if (answer.type == 'N' && answer.seq == ((n + 1) & 63)) return Answer::Acked;
        if (answer.type == 'E') return Answer::Error;
        if (answer.type == 0 || answer.type == 'N' || answer.type == 'Y') return Answer::Again;
        return Answer::Other;
    }

    // Runs one state's packet until it is acknowledged; Abort when attempts run out.
    State resendUntilAcked(char type, const std::string& data, State next, bool (Sender::*onAck)()) {
        Packet answer;
        while (attemptsLeft()) {
            switch (exchange(type, data, answer)) {
            case Answer::Acked: advance(); return (this->*onAck)() ? next : State::Abort;
            case Answer::Error: aborting(answer); return State::Abort;
            case Answer::Other:
            case Answer::Again: break;
            }
        }
        return State::Abort;
    }

    State sendInit() {
        if (s.line.flushReceive) s.line.flushReceive(s.line.context);
        input.drop();
        Packet answer;
        while (attemptsLeft()) {
            send('S', ownSendInit(), n);
            answer = read();
            if (answer.type == 'Y' && answer.seq == n) {
                peer = parseSendInit(answer.data, true);
                checkType = agreedCheck(peer);
                advance();
                return nextFile() ? State::File : State::Abort;
            }
            if (answer.type == 'E') {
                aborting(answer);
                return State::Abort;
            }
            if (answer.type != 'N' && answer.type != 0) return State::Abort;
        }
        return State::Abort;
    }

    State file() {
        if (fd < 0) {
            fd = ::open(source, O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                message("Cannot open file %s", source);
                return State::Abort;
            }
            fileEnded = false;
            struct stat st {};
            if (s.reports.totalSize && fstat(fd, &st) == 0)
                s.reports.totalSize(s.reports.context, static_cast<uint32_t>(st.st_size));
        }
        message("Sending %s", source);
        const char* base = source;
        for (const char* p = source; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        std::string name;
        for (const char* p = base; *p; ++p) encodeByte(static_cast<uint8_t>(*p), peer.qctl, name);
        State after = State::Data;
        State next = resendUntilAcked('F', name, State::Data, &Sender::firstData);
        if (next == State::Data && pending.empty()) after = State::EndOfFile;
        return next == State::Abort ? next : after;
    }

    bool firstData() {
        bytesDone = 0;
        fill();
        return true;
    }
    bool nextData() {
        fill();
        return true;
    }

    State data() {
        std::string packet = pending;
        State next = resendUntilAcked('D', packet, State::Data, &Sender::nextData);
        if (next == State::Data && pending.empty()) return State::EndOfFile;
        return next;
    }

    bool fileClosed() {
        closeFile();
        return true;
    }

    State endOfFile() {
        State next = resendUntilAcked('Z', "", State::File, &Sender::fileClosed);
        if (next != State::File) return next;
        return nextFile() ? State::File : State::Break;
    }

    bool done() { return true; }

    State sendBreak() { return resendUntilAcked('B', "", State::Complete, &Sender::done); }

    int run() {
        State state = State::SendInit;
        for (;;) {
            switch (state) {
            case State::SendInit: state = sendInit(); break;
            case State::File: state = file(); break;
            case State::Data: state = data(); break;
            case State::EndOfFile: state = endOfFile(); break;
            case State::Break: state = sendBreak(); break;
            case State::Complete: return 0;
            case State::Abort: return 1;
            }
        }
    }
};

}  // namespace

int kermitSend(const XferServices& services) {
    Sender sender(services);
    return sender.run();
}

}  // namespace orv::xfer

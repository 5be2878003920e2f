// The service table over a file descriptor on the real clock, for running one of our
// protocol engines against a peer program (lrzsz) or against another engine on its own
// thread: a socketpair end, a relay end, a pipe pair. Received files land in one
// directory under their announced base name, so nothing escapes it.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "protocols/xfer_services.h"
#include "support/peer_process.h"

namespace orvtest {

struct FdLine {
    int readFd = -1;
    int writeFd = -1;
    uint16_t speed = 19200;
    // Every timeout the engine asks for is divided by this: noise tests against a peer
    // whose own timeouts are shortened the same way run ten times faster on the real clock.
    int timeoutDivisor = 1;
    int socketTimeoutMs = -1;               // the receive timeout set on readFd (-2: not a socket)
    std::string receiveDir;                 // received files go here
    std::deque<std::string> sendQueue;      // local paths to send, in order
    std::deque<std::string> announceQueue;  // names to announce for them (empty: the path)
    // What the engine reported.
    std::vector<std::string> messages;
    std::vector<std::string> announced;  // names the sender announced, as received
    int filesDone = 0;
    int filesFailed = 0;
    uint32_t lastTotal = 0;
    int resends = 0;        // "Resending" shown
    int smallestBlock = 0;  // smallest block size in a progress report, 0 before any
    int largestBlock = 0;
    bool cancel = false;

    orv::xfer::XferServices services();
};

// A fresh empty directory under the test temporary directory.
std::string makeTempDir(const std::string& tag);
void writeFileBytes(const std::string& path, const std::string& bytes);

}  // namespace orvtest

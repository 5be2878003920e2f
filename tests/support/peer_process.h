// Peer programs for the tests: a program run with its standard input and output on a
// socketpair, as lrzsz, C-Kermit or our own test hosts are run against an engine.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace orvtest {

// A peer program with its standard input and output on one end of a socketpair (the
// other end is returned in ourFd) and its standard error in errorLog, run in dir.
struct Peer {
    pid_t pid = -1;
    int ourFd = -1;
};
Peer spawnPeer(const std::vector<std::string>& argv, const std::string& dir, const std::string& errorLog);
// Waits for the peer to end: its exit status, or -1 when it had to be killed after
// timeoutMs.
int waitPeer(Peer& peer, int timeoutMs);

}  // namespace orvtest

// A listening TCP socket on a free loopback port, for tests whose port dials out.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "support/pump.h"

namespace orvtest {

struct LoopbackServer {
    int fd = -1;
    uint16_t port = 0;
    LoopbackServer() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 4);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer() { close(fd); }
    // The next caller, accepted while the message loop runs (-1 when none came).
    int take() {
        int c = -1;
        pumpUntil([&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 0) == 1) c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            return c >= 0;
        });
        return c;
    }
};

}  // namespace orvtest

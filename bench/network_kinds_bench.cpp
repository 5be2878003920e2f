// 20 MB received through each network kind of port, read with ReadComm on the
// driver's notification as the control reads, beside a raw socketpair copy of the
// same 20 MB in the same run: tcp (raw), telnet (every 16th byte 0xFF, so the far end
// doubles it and the driver thread undoubles it) and the virtual modem online over
// telnet. The stream (and its telnet encoding) is made before any clock starts, so
// both sides move pre-made bytes and each compares what arrives with memcmp: the raw
// copy is what the system's sockets can do, not what a pattern generator can. Beside
// it, the same copy over a loopback TCP connection, which every network kind rides on:
// with the system's default buffers it moves about half of what the socketpair does,
// so it is the kinds' ceiling. Every byte is checked. Reported: MB/s of the kind and of the raw copy, their ratio, CPU
// seconds per MB of this process (the peer thread included, in both), and the
// settings: the socket buffers of the system's defaults and the read size.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_rng.h"
#include "comm/virtual/telnet_codec.h"
#include "orvplat/comm.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "support/host_window.h"

namespace {

constexpr size_t kTotal = 20u << 20;
constexpr size_t kBlock = 64 * 1024;
constexpr int16_t kPort = 31;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The stream: seeded bytes with every 16th one 0xFF.
struct Pattern {
    Rng rng{0x9E3779B97F4A7C15ull};
    size_t at = 0;
    void fill(uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i, ++at) p[i] = at % 16 == 15 ? 0xFF : static_cast<uint8_t>(rng.next());
    }
};

// The stream and its telnet encoding, made once.
const std::vector<uint8_t>& stream() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(kTotal);
        Pattern().fill(b.data(), b.size());
        return b;
    }();
    return bytes;
}

// Checks what arrives against the stream.
struct Checker {
    size_t got = 0;
    bool ok = true;
    void take(const uint8_t* p, size_t n) {
        if (got + n > kTotal || std::memcmp(stream().data() + got, p, n) != 0) ok = false;
        got += n;
    }
};

constexpr size_t kReadSize = 16384;

bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

struct Result {
    double seconds = 0, cpu = 0;
    bool ok = false;
};

// The stream written on one socket and read on the other, by two threads.
Result copyThrough(int from, int to) {
    double wall = wallSeconds(), cpu = cpuSeconds();
    std::thread writer([&] {
        for (size_t done = 0; done < kTotal; done += kBlock) sendAll(from, stream().data() + done, kBlock);
    });
    Checker c;
    std::vector<uint8_t> buffer(kReadSize);
    while (c.got < kTotal) {
        ssize_t n = read(to, buffer.data(), buffer.size());
        if (n <= 0) break;
        c.take(buffer.data(), static_cast<size_t>(n));
    }
    writer.join();
    return Result{wallSeconds() - wall, cpuSeconds() - cpu, c.ok && c.got == kTotal};
}

Result rawCopy() {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    Result r = copyThrough(pair[0], pair[1]);
    close(pair[0]);
    close(pair[1]);
    return r;
}

int listener(uint16_t* port);

// The same copy over a loopback TCP connection: the transport every network kind
// rides on, and so the most any of them can reach.
Result tcpCopy() {
    uint16_t port = 0;
    int server = listener(&port);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Result r;
    if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        int accepted = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        r = copyThrough(accepted, client);
        close(accepted);
    }
    close(client);
    close(server);
    return r;
}

int listener(uint16_t* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// The far end: raw, or a telnet answering side that settles binary mode first and then
// sends the stream encoded (each 0xFF doubled), encoded before the clock starts.
void serve(int server, bool telnet, const std::vector<uint8_t>* encoded) {
    int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    orv::telnet::Session s;
    if (telnet) {
        std::vector<uint8_t> opening;
        orv::telnet::startSession(s, orv::telnet::roleServer, nullptr, opening);
        sendAll(fd, opening.data(), opening.size());
        uint8_t wire[512], data[512];
        while (!(orv::telnet::binaryIn(s) && orv::telnet::binaryOut(s))) {
            ssize_t n = recv(fd, wire, sizeof wire, 0);
            if (n <= 0) break;
            std::vector<uint8_t> reply;
            orv::telnet::decode(s, wire, static_cast<size_t>(n), data, reply);
            sendAll(fd, reply.data(), reply.size());
        }
    }
    const std::vector<uint8_t>& wire = telnet ? *encoded : stream();
    for (size_t done = 0; done < wire.size(); done += kBlock)
        sendAll(fd, wire.data() + done, std::min(kBlock, wire.size() - done));
    // Wait for the reader to hang up, so nothing is cut short.
    uint8_t sink[4096];
    while (recv(fd, sink, sizeof sink, 0) > 0) {
    }
    close(fd);
}

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

// Reads the port on its notifications until n bytes came or nothing came for 10 s.
template <typename F>
bool readPort(int16_t id, size_t n, F take) {
    std::vector<uint8_t> buffer(kReadSize);
    size_t got = 0;
    DWORD lastData = GetTickCount();
    while (got < n) {
        int16_t r;
        while ((r = ReadComm(id, buffer.data(), static_cast<int16_t>(buffer.size()))) > 0) {
            take(buffer.data(), static_cast<size_t>(r));
            got += static_cast<size_t>(r);
            lastData = GetTickCount();
        }
        if (got >= n) break;  // nothing more will come to wake a wait
        if (GetTickCount() - lastData > 10000) return false;
        MSG m;
        if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        else WaitMessageFor(100);
    }
    return true;
}

enum Kind { kindTcp, kindTelnet, kindModem };

Result throughKind(Kind kind, std::string* error) {
    orv::headless::reset();
    orv::headless::setRecording(false);
    HWND window = orvtest::makeHostWindow("NetworkBench", plainProc, 100, 100);
    uint16_t port = 0;
    int server = listener(&port);
    // The wire form in binary mode both ways: each 0xFF doubled, nothing else changed.
    static const std::vector<uint8_t> encoded = [] {
        std::vector<uint8_t> wire;
        wire.reserve(kTotal + kTotal / 16);
        for (uint8_t b : stream()) {
            wire.push_back(b);
            if (b == 0xFF) wire.push_back(0xFF);
        }
        return wire;
    }();
    std::thread peer(serve, server, kind != kindTcp, &encoded);
    std::string address = "127.0.0.1:" + std::to_string(port);
    const char* prefixes[] = {"tcp:", "telnet:", "modem"};
    std::string spec = std::string(prefixes[kind]) + (kind == kindModem ? "" : address);
    orv::setPortSpec(kPort, spec.c_str());
    Result r;
    int16_t id = OpenComm(("COM" + std::to_string(kPort)).c_str(), 0xFFFF, 4096);
    if (id < 0) {
        *error = CommOpenErrorText();
        shutdown(server, SHUT_RDWR);
    } else {
        EnableCommNotification(id, window, 1, -1);
        bool connected = true;
        if (kind == kindModem) {
            std::string dial = "ATE0DT" + address + "\r", seen;
            WriteComm(id, dial.data(), static_cast<int16_t>(dial.size()));
            // Up to the end of the CONNECT line; the data follows.
            auto connectLine = [&] {
                size_t at = seen.find("CONNECT");
                return at != std::string::npos && seen.find("\r\n", at) != std::string::npos;
            };
            uint8_t one = 0;
            DWORD start = GetTickCount();
            while (!connectLine() && GetTickCount() - start < 10000) {
                if (ReadComm(id, &one, 1) == 1) seen += static_cast<char>(one);
                else WaitMessageFor(10);
            }
            connected = connectLine();
            if (!connected) *error = "no CONNECT: " + seen;
        }
        Checker c;
        double wall = wallSeconds(), cpu = cpuSeconds();
        bool all = connected && readPort(id, kTotal, [&](const uint8_t* p, size_t n) { c.take(p, n); });
        r = Result{wallSeconds() - wall, cpuSeconds() - cpu, all && c.ok && c.got == kTotal};
        if (!r.ok && error->empty()) *error = "the data did not arrive whole";
        CloseComm(id);
    }
    peer.join();
    close(server);
    orv::setPortSpec(kPort, nullptr);
    DestroyWindow(window);
    return r;
}

// The system's default socket buffers, as a new socket gets them.
int defaultBuffer(int domain, int option) {
    int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0), size = 0;
    socklen_t len = sizeof size;
    getsockopt(fd, SOL_SOCKET, option, &size, &len);
    close(fd);
    return size;
}

void BM_NetworkKind(benchmark::State& state) {
    Kind kind = static_cast<Kind>(state.range(0));
    double mb = static_cast<double>(kTotal) / (1 << 20);
    stream();  // made before any clock starts
    state.SetLabel("default socket buffers, unix rcv " + std::to_string(defaultBuffer(AF_UNIX, SO_RCVBUF)) + " snd " +
                   std::to_string(defaultBuffer(AF_UNIX, SO_SNDBUF)) + ", tcp rcv " +
                   std::to_string(defaultBuffer(AF_INET, SO_RCVBUF)) + " snd " +
                   std::to_string(defaultBuffer(AF_INET, SO_SNDBUF)) + "; notification on, trigger 1; reads of " +
                   std::to_string(kReadSize) + " bytes; " + std::to_string(kTotal >> 20) + " MiB, 1/16 0xFF");
    for (auto _ : state) {
        Result raw = rawCopy();
        Result tcp = tcpCopy();
        std::string error;
        Result k = throughKind(kind, &error);
        if (!raw.ok || !tcp.ok || !k.ok) {
            state.SkipWithError((error.empty() ? "a reference copy failed" : error).c_str());
            return;
        }
        state.counters["MB_per_s"] = mb / k.seconds;
        state.counters["raw_MB_per_s"] = mb / raw.seconds;
        state.counters["ratio_to_raw"] = raw.seconds / k.seconds;
        state.counters["tcp_copy_MB_per_s"] = mb / tcp.seconds;
        state.counters["ratio_to_tcp_copy"] = tcp.seconds / k.seconds;
        state.counters["cpu_s_per_MB"] = k.cpu / mb;
        state.counters["raw_cpu_s_per_MB"] = raw.cpu / mb;
        state.SetIterationTime(k.seconds);
    }
    orv::headless::setRecording(true);
}
BENCHMARK(BM_NetworkKind)
    ->ArgName("tcp0_telnet1_modem2")
    ->Arg(kindTcp)
    ->Arg(kindTelnet)
    ->Arg(kindModem)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

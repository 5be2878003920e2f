// The comm driver's record of one open port, shared by the files of the driver.
//
// A port is read and written through its kind's table (orvplat/comm_kind.h); a kind
// with a descriptor has it in `fd`, which the runtime watches. Received bytes are read
// ahead into `rx` in blocks (small reads are costly on a pty), when NULs are dropped or
// parity marks replaced (so that the count is exact), and while notification waits for
// a trigger; the count is always `rx` plus what the device holds, and ReleaseCommQueue
// hands `rx` over with the port. Bytes to send wait in `tx` when the device is full.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "orvplat/runtime_services.h"
#include "orvplat/comm.h"
#include "orvplat/comm_kind.h"
#include "orvplat/win.h"

namespace orv {
// The user's ports file as text (port_map.cpp); a missing file is empty. False, with
// *problem as "PATH: reason", when it cannot be used.
bool readUserPortsFile(std::string* text, std::string* problem);
// The same for the ports file at path, as userPortsFilePath() named it earlier: a
// thread that must not look at the environment reads it again this way.
std::string userPortsFilePath();
bool readPortsFileAt(const std::string& path, std::string* text, std::string* problem);
}  // namespace orv

namespace orv::comm {

constexpr int16_t kMaxPorts = 256;

// Storage that reads fill: grown without first zeroing what the read overwrites.
template <typename T>
struct FillAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = FillAllocator<U>;
    };
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// A byte queue that is consumed from the front.
struct ByteQueue {
    std::vector<uint8_t, FillAllocator<uint8_t>> bytes;
    size_t start = 0;
    size_t size() const { return bytes.size() - start; }
    const uint8_t* data() const { return bytes.data() + start; }
    void append(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void consume(size_t n);
    void clear() { bytes.clear(), start = 0; }
};

struct CommPort {
    int16_t id = 0;
    const PortKind* kind = nullptr;  // every entry filled
    void* kindData = nullptr;
    std::string device;  // what COMn stands for, for messages
    int fd = -1;
    UINT inQueueSize = 0, outQueueSize = 0;
    DCB dcb{};

    ByteQueue rx;                 // received, filtered, not yet delivered
    std::vector<uint8_t> rxMark;  // an unfinished parity mark from the last read
    ByteQueue tx;                 // accepted for sending, not yet taken by the device

    // The device's count at the last look, less what was read since; good until the
    // message loop runs again (deviceCount, notify.cpp).
    size_t deviceLeft = 0;
    uint64_t lookPass = 0;
    bool lookValid = false;
    uint64_t hangupPass = ~uint64_t{0};    // the loop pass of the last look for a hang-up
    uint64_t receivedPass = ~uint64_t{0};  // the loop pass of the last read that brought bytes

    UINT errors = 0;  // CE_ bits not yet reported
    CommEventWord eventWord{};
    UINT eventMask = 0;
    bool dtr = true, rts = true, breakOn = false;
    bool hungUp = false;     // the device reported the far side gone
    uint32_t lineSpeed = 0;  // a serial line's rate from its description (speed=), 0 none

    // Notification
    HWND notifyWindow = 0;
    int16_t inTrigger = -1, outTrigger = -1;
    int watchId = 0;
    bool receivePosted = false;  // a CN_RECEIVE is queued that nothing has read yet
    // A reader that polls by a timer: input makes the timer due at once, once per read.
    HWND pollWindow = 0;
    UINT pollTimer = 0;
    bool pollWoken = false;      // the timer was made due and nothing has read since
    bool transmitAbove = false;  // the transmit queue was at or above its trigger
    UINT lineTimer = 0;          // kinds whose lines change unannounced: a periodic look

    // A driver thread's line signal (an eventfd) and its watch.
    int lineSignalFd = -1;
    int lineSignalWatch = 0;

    // Driver-side time limits: since when sending has been held back by a line.
    DWORD heldSince[3] = {0, 0, 0};
    bool heldReported[3] = {false, false, false};

    // Lending to a program started on the desktop (handover.cpp): while lent the
    // descriptor is the borrower's and this program neither reads nor watches it.
    bool lent = false;
    bool adopted = false;  // this program is the borrower
    BYTE lenderLines = 0;  // borrowed: the lines as the lender's kind last saw them
};

CommPort* findPort(int16_t id);
void setOpenError(const std::string& device, const std::string& reason);

// The kinds (kinds.cpp): the table for a port description, and the part after its prefix.
const PortKind* kindFor(const std::string& spec, std::string* rest);
std::string knownKinds();  // for telling the user: "a /dev path, exec:..."
// The built-in kinds.
extern const PortKind kSerialKind;
extern const PortKind kProgramKind;
extern const PortKind kTcpKind;  // virtual/network_kinds.cpp
extern const PortKind kTelnetKind;
extern const PortKind kModemKind;
// The descriptor defaults kinds are filled with.
ssize_t descriptorRead(CommPort* port, uint8_t* buffer, size_t size);
ssize_t descriptorWrite(CommPort* port, const uint8_t* bytes, size_t count);
size_t descriptorInPending(CommPort* port);
void descriptorFlush(CommPort* port, int16_t queue);
bool descriptorBreak(CommPort* port, bool on);
void closeLineSignal(CommPort* port);
// A closed program port's program (program_end.cpp): pid leads its process group;
// pidfd (-1: none) is handed over; reaped: the program itself is gone already.
void endProgram(pid_t pid, int pidfd, bool reaped);

// What the caller of OpenComm said of its terminal (terminal_size.cpp), for the kinds'
// open; it holds for one OpenComm.
struct OpenTerminal {
    std::string type;                // empty: the kind's default
    uint16_t rows = 0, columns = 0;  // 0: not said, the kind's default
};
const OpenTerminal& openTerminal();
void endOpenTerminal();

// Device state onto termios (serial devices and ptys).
int16_t checkDcb(const DCB& dcb);
// lineSpeed, when not 0, is the line's rate whatever the block asks for.
int16_t applyTermios(int fd, const DCB& dcb, uint32_t lineSpeed = 0);
int16_t applyLineSettings(int fd, const DCB& dcb);
DCB defaultDcb(int16_t id);

// Modem lines: a fresh look, turned into event bits. deep: the kind may spend a
// system call more (the hot receive path leaves it out).
void refreshLines(CommPort* port, bool deep = true);
BYTE currentLines(CommPort* port);
void noteLines(CommPort* port, BYTE before, BYTE after);
void checkTimeouts(CommPort* port, UINT outCount);
bool setLine(CommPort* port, int16_t function);
void lineWatch(CommPort* port);

// The data path (fd_io.cpp).
bool filtering(const CommPort* port);
size_t deviceInCount(CommPort* port);
size_t deviceCount(CommPort* port);
void forgetDeviceCount(CommPort* port);
size_t deviceOutCount(CommPort* port);
void pullReceived(CommPort* port, size_t maxRaw);
void storeReceived(CommPort* port, const uint8_t* bytes, size_t n);
void storeErrored(CommPort* port, uint8_t byte);
int16_t readPort(CommPort* port, uint8_t* buffer, int16_t count);
int16_t writePort(CommPort* port, const uint8_t* bytes, int16_t count);
void sendQueued(CommPort* port);
void portLost(CommPort* port);
bool reopenLost(CommPort* port);
void checkHangup(CommPort* port);

// Notification (notify.cpp).
void updateWatch(CommPort* port);
void afterReceive(CommPort* port, size_t added);
void afterTransmit(CommPort* port);
void postEvents(CommPort* port, UINT newEvents);
void stopNotification(CommPort* port);
UINT inCount(CommPort* port);
UINT outCount(CommPort* port);

}  // namespace orv::comm

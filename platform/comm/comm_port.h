// The comm driver's record of one open port, shared by the files of the driver.
//
// Every port kind that has a descriptor (serial device, program on a pty, and the
// kinds that will run a driver thread behind a socketpair: tcp, telnet, virtual modem)
// is read and written through `fd`; the scripted test device has none and is fed by
// the test. Received bytes are read ahead into `rx` in blocks (small reads are costly
// on a pty), when NULs are dropped or parity marks replaced (so that the count is
// exact), and while notification waits for a trigger; the count is always `rx` plus
// what the kernel holds, and ReleaseCommQueue hands `rx` over with the port. Bytes to
// send wait in `tx` when the descriptor is full.
#pragma once
#include <linux/serial.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "orvplat/backend.h"
#include "orvplat/comm.h"
#include "orvplat/win.h"

namespace orv::comm {

enum PortKind : int16_t { kindSerial = 1, kindProgram = 2, kindScripted = 3 };

}  // namespace orv::comm
namespace orv::commscript {
struct Device;
}
namespace orv::comm {
using ScriptedDevice = orv::commscript::Device;

// A byte queue that is consumed from the front.
struct ByteQueue {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    size_t size() const { return bytes.size() - start; }
    const uint8_t* data() const { return bytes.data() + start; }
    void append(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void consume(size_t n);
    void clear() { bytes.clear(), start = 0; }
};

struct CommPort {
    int16_t id = 0;
    int16_t kind = 0;
    std::string device;  // what COMn stands for, for messages
    int fd = -1;
    UINT inQueueSize = 0, outQueueSize = 0;
    DCB dcb{};

    ByteQueue rx;                 // received, filtered, not yet delivered
    std::vector<uint8_t> rxMark;  // an unfinished parity mark from the last read
    ByteQueue tx;                 // accepted for sending, not yet taken by the descriptor

    UINT errors = 0;  // CE_ bits not yet reported
    CommEventWord eventWord{};
    UINT eventMask = 0;
    bool dtr = true, rts = true, breakOn = false;
    bool hungUp = false;  // the descriptor reported the far side gone

    // Notification
    HWND notifyWindow = 0;
    int16_t inTrigger = -1, outTrigger = -1;
    int watchId = 0;
    bool receivePosted = false;  // a CN_RECEIVE is queued that nothing has read yet
    bool transmitAbove = false;  // the transmit queue was at or above its trigger
    UINT lineTimer = 0;          // serial devices: periodic look at the modem lines

    // Driver-side time limits: since when sending has been held back by a line.
    DWORD heldSince[3] = {0, 0, 0};
    bool heldReported[3] = {false, false, false};

    // Serial devices
    bool linesReadable = false;  // TIOCMGET works (not on a pty)
    bool countsReadable = false;
    serial_icounter_struct counts{};

    // Program ports
    pid_t pid = -1;
    int pidfd = -1;
    int pidWatchId = 0;
    bool running = false;

    ScriptedDevice* script = nullptr;

    // Lending to a program started on the desktop (handover.cpp): lent, the descriptor
    // is the borrower's until it comes back; adopted, this program is the borrower.
    bool lent = false;
    bool adopted = false;
};

CommPort* findPort(int16_t id);

// Opening and closing by kind (each fills what it owns, or returns an IE_ code and
// sets the failure text).
int16_t openSerial(CommPort* port, const std::string& path);
int16_t openProgram(CommPort* port, const std::string& command);
int16_t openScripted(CommPort* port, const std::string& name);
void closeSerial(CommPort* port);
void closeProgram(CommPort* port);
void closeScripted(CommPort* port);
void setOpenError(const std::string& device, const std::string& reason);

// Device state onto termios (serial devices and ptys).
int16_t checkDcb(const DCB& dcb);
int16_t applyTermios(int fd, const DCB& dcb);
int16_t applyLineSettings(int fd, const DCB& dcb);
DCB defaultDcb(int16_t id);

// Modem lines and error counters: a fresh look, turned into event and error bits.
// reap: also look whether a program port's program has ended (the exit watch does it
// too; the hot receive path leaves it out).
void refreshLines(CommPort* port, bool reap = true);
BYTE currentLines(CommPort* port);
void noteLines(CommPort* port, BYTE before, BYTE after);
void checkTimeouts(CommPort* port, UINT outCount);
bool setLine(CommPort* port, int16_t function);
void serialLineWatch(CommPort* port);

// The descriptor path (fd_io.cpp).
bool filtering(const CommPort* port);
size_t kernelInCount(const CommPort* port);
UINT kernelOutCount(const CommPort* port);
void pullReceived(CommPort* port, size_t maxRaw);
void storeReceived(CommPort* port, const uint8_t* bytes, size_t n);
void storeErrored(CommPort* port, uint8_t byte);
int16_t readPort(CommPort* port, uint8_t* buffer, int16_t count);
int16_t writePort(CommPort* port, const uint8_t* bytes, int16_t count);
void sendQueued(CommPort* port);
void portLost(CommPort* port);
void checkHangup(CommPort* port);

// Notification (notify.cpp).
void updateWatch(CommPort* port);
void afterReceive(CommPort* port, size_t added);
void afterTransmit(CommPort* port);
void postEvents(CommPort* port, UINT newEvents);
void stopNotification(CommPort* port);
UINT inCount(CommPort* port);
UINT outCount(CommPort* port);

// The scripted device's side of a port (scripted_device.cpp).
int16_t scriptedWrite(CommPort* port, const uint8_t* bytes, int16_t count);
int16_t scriptedState(CommPort* port, const DCB& dcb);
bool scriptedNotification(CommPort* port);
bool scriptedBreak(CommPort* port, bool on);
void scriptedLine(CommPort* port, int16_t function);

}  // namespace orv::comm

// The services a protocol routine runs on, in two tables with a context each: the line
// (the port, the clock, the message pump and the cancel flag) and the reports to the
// control. The transfer server fills them in over the control's real port and its own
// state; tests fill them in over an in-process line on a virtual clock, so a sender and
// a receiver can run against each other in one process.
//
// A routine never touches the port or the window system except through these tables. It
// opens the files it is told to read or write itself (by the names the file-starts
// services leave in the two 129-byte buffers), with the runtime's file calls or POSIX.
#pragma once

#include <cstdint>

namespace orv::xfer {

inline constexpr int kNameBufferSize = 129;            // both name buffers of a file start
inline constexpr uint32_t kUnknownSize = 2000000000u;  // total size when the sender gave none

// The line: the port, the clock, the message pump and the cancel flag. The frame fills it
// in over the port it took over (fillPortServices); its context is the port's state.
struct LineServices {
    void* context = nullptr;

    // readByte waits up to timeoutMs for one byte: 0..255, or -1 on timeout, cancel or a
    // read error (the error is cleared). sendByte returns 1 when the byte went out, 0 when
    // not; it first waits (at most 30 s) while more than 1024 bytes are queued.
    int (*readByte)(void* context, uint16_t timeoutMs) = nullptr;
    int (*sendByte)(void* context, uint16_t byte) = nullptr;
    // Block forms with exactly the semantics of repeated single-byte calls, so that engines
    // moving megabytes need not pay a call per byte. readBytes waits up to timeoutMs for
    // the first byte, then takes what is already queued (at most max): count, or -1 as
    // readByte. sendBytes returns how many bytes went out (all, unless cancel or an error).
    int (*readBytes)(void* context, uint8_t* buffer, int max, uint16_t timeoutMs) = nullptr;
    int (*sendBytes)(void* context, const uint8_t* buffer, int count) = nullptr;
    void (*drain)(void* context) = nullptr;                 // transmit queue empty, at most 10 s
    void (*sleepMs)(void* context, uint16_t ms) = nullptr;  // pumping messages
    int (*inputWaiting)(void* context) = nullptr;           // 1 when a byte is queued, else 0
    // Waits up to ms until a byte is queued, pumping messages; returns at once when one
    // is already. Null: a line without a way to wake on input (the routine then sleeps).
    void (*waitInput)(void* context, uint16_t ms) = nullptr;
    void (*flushTransmit)(void* context) = nullptr;
    void (*flushReceive)(void* context) = nullptr;
    void (*setBreak)(void* context, int on) = nullptr;
    void (*pump)(void* context) = nullptr;  // runs waiting messages (Cancel)

    // 1 when the line hung up (a program that ended, a device that reported hang-up,
    // carrier lost on a line that had it) and nothing it sent is left to read: no answer
    // can come any more, and the reads above then end at once. Null: never.
    int (*lineGone)(void* context) = nullptr;

    // The cancel flag (progress window Cancel, close, quit) and the millisecond clock.
    int (*cancelled)(void* context) = nullptr;
    uint32_t (*ticks)(void* context) = nullptr;
    uint16_t portSpeed = 9600;  // bits per second of the line
};

// The reports to the control and the progress window. The frame fills them in over its
// own state; its context is that state, not the line's.
struct ReportServices {
    void* context = nullptr;

    // Both name buffers are writable and kNameBufferSize bytes long; the control may
    // replace either name during the request.
    void (*fileStartsReceive)(void* context, char* sourceName, char* destName) = nullptr;
    void (*fileStartsSend)(void* context, char* sourceName, char* destName) = nullptr;
    void (*totalSize)(void* context, uint32_t size) = nullptr;  // kUnknownSize: nothing shown
    void (*resetProgress)(void* context) = nullptr;
    void (*progress)(void* context, uint32_t bytesDone, uint16_t blockSize) = nullptr;
    void (*message)(void* context, const char* text) = nullptr;
    void (*fileDone)(void* context) = nullptr;
    void (*fileFailed)(void* context) = nullptr;
};

// What a protocol routine is given.
struct XferServices {
    LineServices line;
    ReportServices reports;
};

}  // namespace orv::xfer

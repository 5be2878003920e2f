// Programs on one desktop. The first program started owns the desktop; a program it
// starts with WinExec joins it over a private channel, so window handles and
// registered message numbers mean the same in both, and SendMessage, PostMessage and
// the window queries reach a window of the other program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orvplat/types.h"

// Starts a program: the command line is split at blanks, the first word is the file to
// run. Above 32: started (the value names the program until it ends); otherwise the
// classic error codes (2 file not found, 8 no memory, 11 not a program).
UINT WinExec(const char* commandLine, UINT show);
// The same, lending the started program the open comm ports listed: it uses them under
// the same ids, with the bytes read ahead so far, until it hands them back (or ends).
// Meanwhile this program leaves them alone: nothing is read, nothing is watched.
UINT WinExecLending(const char* commandLine, UINT show, const int16_t* commIds, int16_t count);
// When the started program ends, message is posted to hwnd with the program's number
// in wParam (after every message it posted before it ended).
BOOL NotifyProgramEnd(UINT program, HWND hwnd, UINT message);
// In a started program: gives a lent port back to the program that lent it, with the
// bytes read ahead and its current settings; the id is closed here. Ports still lent
// when the program exits are given back then.
BOOL ReturnCommPort(int16_t commId);

// A message whose long parameter points to a block: how the block travels to a window
// of another program and back. Both programs register the same codec for the message.
// pack writes the block at lParam (or returns false when this wParam carries none);
// unpack builds a local block from the bytes in storage (of the given size, owned by
// the runtime for the length of the call) and returns the lParam that points to it;
// writeBack copies bytes packed from the receiver's block back into the sender's.
struct MessageCodec {
    bool (*pack)(WPARAM wParam, LPARAM lParam, uint8_t* out, size_t* size);  // *size: room in, used out
    LPARAM (*unpack)(WPARAM wParam, const uint8_t* bytes, size_t size, void* storage, size_t storageSize);
    void (*writeBack)(WPARAM wParam, LPARAM lParam, const uint8_t* bytes, size_t size);
};
constexpr size_t kMessageBlockMax = 4096;  // packed bytes and unpacked storage
void RegisterMessageCodec(UINT message, const MessageCodec* codec);

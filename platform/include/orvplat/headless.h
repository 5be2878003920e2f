// What tests and orvhost can read and steer on the headless backend.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "orvplat/backend.h"

namespace orv::headless {

// The display list of a window: every drawing operation since it was last cleared.
const std::vector<DrawOp>& displayList(HWND hwnd);
void clearDisplayList(HWND hwnd);
// Recording costs time and memory; benchmarks turn it off.
void setRecording(bool on);

struct BoxRecord {
    HWND owner;
    std::string text, caption;
    UINT type;
    int16_t answer;
};
using Responder = std::function<int16_t(const BoxRecord&)>;
// Answers message boxes; without one, each box is answered with its first button.
void setResponder(Responder responder);
const std::vector<BoxRecord>& messageBoxes();
const std::vector<UINT>& beeps();
void clearRecords();

std::string clipboard();

// The clock: virtual time jumps to the next timer when nothing else can happen.
void useVirtualClock(bool on, DWORD startTick = 0);
void advanceClock(DWORD ms);
bool virtualClock();

// Destroys every window and forgets queued messages and timers.
void reset();

}  // namespace orv::headless

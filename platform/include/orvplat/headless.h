// What tests and orvhost can read and steer on the headless backend.
#pragma once
#include <functional>
#include <string>
#include <utility>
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
// A responder that answers 0 leaves the box open, as a user who has not yet clicked:
// the program's loop runs on until answerOpenBox.
void setResponder(Responder responder);
bool answerOpenBox(int16_t answer);  // the innermost open box; false when none is open
const std::vector<BoxRecord>& messageBoxes();

// File dialogs: answered by a responder with a full path (true) or cancelled (false);
// without one, every file dialog is cancelled.
struct FileDialogRecord {
    HWND owner;
    bool save;
    std::string title, initialDir, initialName;
    std::vector<std::pair<std::string, std::string>> filters;
    bool chosen;
    std::string path;
};
using FileResponder = std::function<bool(const FileDialogRecord&, std::string* path)>;
void setFileResponder(FileResponder responder);
const std::vector<FileDialogRecord>& fileDialogs();

// The font chooser: the responder names a face and height; without one, cancelled.
struct FontDialogRecord {
    HWND owner;
    bool chosen;
    std::string face;
    int16_t height;
};
using FontResponder = std::function<bool(const FontDialogRecord&, std::string* face, int16_t* height)>;
void setFontResponder(FontResponder responder);
const std::vector<FontDialogRecord>& fontDialogs();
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

// The narrow contract between the runtime and a backend (headless or Qt). The runtime
// keeps every window's state; a backend shows it, rasterises drawing into its own
// backing store per window, turns native input into queued messages and waits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "orvplat/types.h"

namespace orv {

// A font as the runtime knows it; a backend measures and draws with it.
struct FontSpec {
    bool fixedPitch = true;
    int16_t height = 16;  // cell height in pixels
    bool cp437 = false;   // bytes are code page 437 glyphs
};

// One drawing operation, in client coordinates of the window, already clipped to
// the client area.
struct DrawOp {
    enum Kind : uint8_t { Text, Fill, Scroll, Icon };
    Kind kind = Text;
    RECT rect;            // Text: the opaque rectangle (empty when none); Fill: the area; Scroll: the area moved
    int16_t x = 0, y = 0; // Text: origin; Icon: position
    int16_t dx = 0, dy = 0;  // Scroll
    COLORREF fg = 0, bg = 0;  // Text colours; Fill uses bg
    bool opaque = false;
    HFONT font = 0;
    std::string text;
};

struct CaretState {
    HWND owner = 0;
    int16_t width = 0, height = 0;
    int16_t x = 0, y = 0;
    bool visible = false;
};

struct ScrollBarState {
    int16_t minPos = 0, maxPos = 0, pos = 0;
    bool vertical = true;  // for a scroll bar control (SB_CTL); own bars know their side
    bool shown() const { return maxPos > minPos; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;

    // Native windows. Rectangles are outer rectangles relative to the parent's client
    // area (the screen for top-level windows).
    virtual void createWindow(HWND hwnd, HWND parent, const RECT& rect, bool visible, const char* title) = 0;
    virtual void destroyWindow(HWND hwnd) = 0;
    virtual void placeWindow(HWND hwnd, const RECT& rect, bool visible) = 0;
    virtual void setTitle(HWND hwnd, const char* title) = 0;

    // Drawing into the window's backing store, and showing a changed part of it.
    virtual void draw(HWND hwnd, const DrawOp& op) = 0;
    virtual void present(HWND hwnd, const RECT& dirty) = 0;
    virtual SIZE textExtent(const FontSpec& font, const char* text, int16_t count) = 0;

    virtual void caretChanged(const CaretState& caret) = 0;
    virtual void scrollBarChanged(HWND hwnd, int16_t bar, const ScrollBarState& state) = 0;

    // Wait up to timeoutMs (-1: without limit) for native input, a watched descriptor
    // or the runtime's wake-up; hand what arrived to the runtime.
    virtual void waitStep(int32_t timeoutMs) = 0;
    // The set of watched descriptors changed (the runtime keeps the set).
    virtual void watchesChanged() = 0;

    virtual void beep(UINT type) = 0;
    virtual int16_t messageBox(HWND owner, const char* text, const char* caption, UINT type) = 0;
    virtual bool setClipboardText(const std::string& text) = 0;
    virtual bool clipboardText(std::string* text) = 0;

    // Writes a picture of the window (with its children) as a PNG file; false when the
    // backend has no pixels.
    virtual bool snapshot(HWND, const char*) { return false; }
};

// The backend in use: chosen on first use from ORVANE_BACKEND (default headless).
Backend& backend();
// Replace the backend (before any window exists).
void installBackend(std::unique_ptr<Backend> b);

// Descriptor watching: the runtime calls `ready` from its message loop when the
// descriptor is ready for one of `events` (poll(2) bits). events 0 pauses the watch.
using FdReadyProc = void (*)(int fd, short revents, void* context);
int watchFd(int fd, short events, FdReadyProc ready, void* context);
void setWatchEvents(int watchId, short events);
void unwatchFd(int watchId);

struct FdWatch {
    int id;
    int fd;
    short events;
    FdReadyProc ready;
    void* context;
};
// For backends: the current watches, and delivery of readiness.
const FdWatch* fdWatches(int* count);
void fdReady(int watchId, short revents);

// Input from a backend: queued as the messages the product sees.
void postInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void setKeyDown(int16_t virtualKey, bool down);
// The user worked a scroll bar: an own bar (SB_HORZ, SB_VERT) of hwnd, or the scroll
// bar control hwnd (SB_CTL). Queued as the scroll message with the request code.
void scrollRequest(HWND hwnd, int16_t bar, WPARAM code, int16_t pos);

// Mouse messages go to the window holding the capture, in its client coordinates.
HWND mouseTarget(HWND under);

}  // namespace orv

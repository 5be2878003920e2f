// The narrow contract between the runtime and a backend (headless or Qt). The runtime
// keeps every window's state; a backend shows it, rasterises drawing into its own
// backing store per window, turns native input into queued messages and waits.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvplat/types.h"

namespace orv {

// A font as the runtime knows it; a backend measures and draws with it.
struct FontSpec {
    bool fixedPitch = true;
    int16_t height = 16;  // cell height in pixels
    bool cp437 = false;   // bytes are code page 437 glyphs
};

// One drawing operation, in client coordinates of the window, already clipped to
// the client area. (The Qt backend copies the fields but the text one by one: a new
// field is added there too.)
struct DrawOp {
    enum Kind : uint8_t { Text, Fill, Scroll, Icon };
    Kind kind = Text;
    RECT rect;                // Text: the opaque rectangle (empty when none); Fill: the area; Scroll: the area moved
    int16_t x = 0, y = 0;     // Text: origin; Icon: position
    int16_t dx = 0, dy = 0;   // Scroll
    COLORREF fg = 0, bg = 0;  // Text colours; Fill uses bg
    bool opaque = false;
    FontSpec font;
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
    bool styled = true;    // an own bar: the window's style asks for it
    bool shown() const { return maxPos > minPos; }
};

// What a control shows, as the runtime keeps it. A backend asks for it
// (controlView) after it was told that the control changed.
struct ControlView {
    enum Kind : uint8_t {
        None,
        PushButton,
        DefaultButton,
        CheckBox,
        RadioButton,
        GroupBox,
        Text,
        Frame,
        Icon,
        Edit,
        ListBox,
        ComboBox,
        ScrollBar,
        OwnerDrawn
    };
    Kind kind = None;
    std::string text;   // with "&" marking the mnemonic, as the program gave it
    uint8_t align = 0;  // 0 left, 1 centre, 2 right
    int16_t check = 0;  // 0, 1, or 2 for the third state
    bool enabled = true;
    bool vertical = false;  // scroll bar
    bool multiple = false;  // list box: several items selected
    bool editable = false;  // combo box with an edit field
    bool readOnly = false;  // edit
    bool password = false;  // edit
    bool dropped = false;   // combo box list open
    int16_t caret = 0;      // edit: caret position
    int16_t current = -1;   // list: caret item; combo: the chosen item
    int16_t top = 0;        // list: first item shown
    std::vector<std::string> items;
    std::vector<uint8_t> selected;  // list: per item
    std::vector<int16_t> tabStops;  // list: in pixels
    FontSpec font;
};
bool controlView(HWND hwnd, ControlView* view);

// A window's menu bar as it shows.
struct MenuItemView {
    UINT id = 0;
    std::string text;  // "&" marks the mnemonic; after a tab, the accelerator's name
    bool popup = false, separator = false, checked = false, enabled = true;
    std::vector<MenuItemView> items;
};
bool menuView(HWND hwnd, std::vector<MenuItemView>* bar);

// What a top-level window is, for the frame a backend gives it.
struct FrameView {
    bool dialog = false;
    bool modalFrame = false;
    bool caption = true;
    bool enabled = true;
    bool minimized = false;
    HWND owner = 0;
};
bool frameView(HWND hwnd, FrameView* view);

// The common dialogs. The runtime waits for the answer in its own message loop, so
// timers, posted messages and port notifications run on while a box is open; the
// backend shows the dialog and reports the answer through modalAnswered.
struct ModalRequest {
    enum Kind : uint8_t { MessageBox, OpenFile, SaveFile, Font };
    Kind kind = MessageBox;
    HWND owner = 0;
    std::string text, caption;  // message box; caption is also a file dialog's title
    UINT type = 0;              // message box buttons and icon
    std::string initialDir, initialName;
    std::vector<std::pair<std::string, std::string>> filters;  // name, patterns ("*.CAP;*.TXT")
    int16_t fontHeight = 0;                                    // font: the height offered first
    std::string fontFace;
};
struct ModalAnswer {
    int16_t code = 0;    // message box: the button; others: 1 chosen, 0 cancelled
    std::string text;    // file: the full path; font: the face name
    int16_t number = 0;  // font: height in pixels
};
void modalAnswered(int requestId, const ModalAnswer& answer);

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
    // True when drawing is thrown away unseen: callers may leave it out.
    virtual bool discardsDrawing() const { return false; }

    virtual void caretChanged(const CaretState& caret) = 0;
    virtual void scrollBarChanged(HWND hwnd, int16_t bar, const ScrollBarState& state) = 0;

    // Wait up to timeoutMs (-1: without limit) for native input, a watched descriptor
    // or the runtime's wake-up; hand what arrived to the runtime.
    virtual void waitStep(int32_t timeoutMs) = 0;
    // The set of watched descriptors changed (the runtime keeps the set).
    virtual void watchesChanged() = 0;

    // Controls, frames and menus: the runtime says what changed; the backend asks for the
    // view (controlView, frameView, menuView) and shows it.
    virtual void controlChanged(HWND) {}
    virtual void frameChanged(HWND) {}
    virtual void menuChanged(HWND) {}
    virtual void focusChanged(HWND) {}

    virtual void beep(UINT type) = 0;
    // Shows a common dialog; the answer comes later (or at once) through modalAnswered.
    virtual void showModal(int requestId, const ModalRequest& request) = 0;
    // The runtime no longer waits for the dialog (the program is ending).
    virtual void closeModal(int) {}
    virtual bool setClipboardText(const std::string& text) = 0;
    virtual bool clipboardText(std::string* text) = 0;
    // The primary selection; a backend without one keeps none.
    virtual bool setPrimarySelection(const std::string&) { return false; }
    virtual bool primarySelection(std::string*) { return false; }

    // Writes a picture of the window (with its children) as a PNG file; false when the
    // backend has no pixels.
    virtual bool snapshot(HWND, const char*) { return false; }

    // Top-level windows of two programs of one desktop (X11): a window's native id (0
    // when there is none), and keeping a window above one of another program's.
    virtual uint32_t nativeId(HWND) { return 0; }
    // The part of the screen windows may cover, in pixels; a backend without a screen
    // has the classic 1024 x 768.
    virtual SIZE screenSize() { return SIZE{1024, 768}; }
    virtual void setForeignOwner(HWND, uint32_t) {}
};

// The backend in use: chosen on first use from ORVANE_BACKEND (default headless).
Backend& backend();
// Replace the backend (before any window exists).
void installBackend(std::unique_ptr<Backend> b);

}  // namespace orv

// The clipboard exports. Copying puts the selection's text there; pasting sends the
// clipboard's text to the line: the clipboard is emptied, the text goes out in one
// driver write, line ends as they stand (CR LF on the clipboard).
#include <algorithm>
#include <memory>
#include <new>

#include "../control/library_internal.h"
#include "../control/port.h"
#include "../terminal/screen.h"
#include "../terminal/selection.h"
#include "../terminal/xterm.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

// Buffers come from the allocator that answers failure with null: an exception must
// not cross an export.
struct Text {
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
};

bool allocate(Text* text, size_t size) {
    text->bytes.reset(new (std::nothrow) char[size]);
    return text->bytes != nullptr;
}

// The clipboard's text, which is then no longer on the clipboard; false when it cannot
// be opened, holds none or there is no memory for it (it then stays).
bool takeClipboardText(HWND control, Text* text) {
    if (!OpenClipboard(control)) return false;
    int32_t n = GetClipboardText(nullptr, 0);
    if (n <= 0 || !allocate(text, static_cast<size_t>(n) + 1)) {
        CloseClipboard();
        return false;
    }
    text->length = static_cast<size_t>(std::max<int32_t>(GetClipboardText(text->bytes.get(), n + 1), 0));
    text->length = std::min(text->length, static_cast<size_t>(n));
    EmptyClipboard();
    CloseClipboard();
    return true;
}

// Pasted text goes out as typed text does, echoed when echo is on; line ends as they
// stand.
void sendPasted(HWND control, const Text& text) {
    CommObject* o = findCommObject(control);
    if (!o || !o->port.portOpen) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.bytes.get());
    size_t length = text.length;
    if (o->port.echo) {
        for (size_t at = 0; at < length && IsWindow(control); at += 32767)
            printToTerminal(control, bytes + at, static_cast<int16_t>(std::min<size_t>(32767, length - at)));
        if (!(o = findCommObject(control)) || !o->port.portOpen) return;
    }
    // A program in emulation 5 may ask for pasted text between brackets, so that it
    // is not taken for typed commands.
    char opening[16], closing[16];
    size_t opened = 0, closed = 0;
    if (o->terminal.emulation == kXtermEmulation) {
        opened = xtermPasteBracket(o, true, opening, sizeof opening);
        closed = xtermPasteBracket(o, false, closing, sizeof closing);
    }
    if (opened && WriteComm(o->port.commId, opening, static_cast<int16_t>(opened)) != static_cast<int16_t>(opened)) {
        reportCommErrorsNow(control);
        return;
    }
    // One write; a text beyond one 16-bit count goes in as few writes as it needs
    // rather than being cut short.
    for (size_t at = 0; at < length; at += 32767) {
        auto count = static_cast<int16_t>(std::min<size_t>(32767, length - at));
        int16_t written = WriteComm(o->port.commId, bytes + at, count);
        if (written != count) {
            reportCommErrorsNow(control);
            return;
        }
    }
    if (closed && WriteComm(o->port.commId, closing, static_cast<int16_t>(closed)) != static_cast<int16_t>(closed)) {
        reportCommErrorsNow(control);
        return;
    }
    updateLatches(control);
}

}  // namespace

}  // namespace orvobj

using orvobj::CommObject, orvobj::Text, orvobj::findCommObject, orvobj::sendPasted;
using orvobj::takeClipboardText;

ORVAPI int16_t PASTECLIPBOARD(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    Text text;
    if (!takeClipboardText(control, &text)) return 0;
    sendPasted(control, text);
    return 1;
}

namespace orvobj {

// A middle click: the desktop's primary selection goes to the line as a paste does;
// it stays the primary selection.
void pastePrimarySelection(HWND control) {
    int32_t n = GetPrimarySelection(nullptr, 0);
    Text text;
    if (n <= 0 || !allocate(&text, static_cast<size_t>(n) + 1)) return;
    text.length = static_cast<size_t>(std::clamp<int32_t>(GetPrimarySelection(text.bytes.get(), n + 1), 0, n));
    sendPasted(control, text);
}

}  // namespace orvobj

using orvobj::SelectionText, orvobj::allocate, orvobj::narrowSize;

ORVAPI int16_t COPYSELECTIONTOCLIPBOARD(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o || !o->screen.screenChars) return 0;
    int32_t size = (int32_t{o->selection.selEndRow} - o->selection.selStartRow + 1) * (o->screen.columns + 2) + 1;
    Text text;
    if (!allocate(&text, static_cast<size_t>(size))) return 0;
    SelectionText(o, text.bytes.get(), narrowSize(size));
    if (!OpenClipboard(control)) return 0;
    EmptyClipboard();
    BOOL stored = SetClipboardText(text.bytes.get());
    CloseClipboard();
    return stored ? 1 : 0;
}

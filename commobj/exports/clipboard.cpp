// Pasting the clipboard's text to the line: the clipboard is emptied, the text goes
// out in one driver write, line ends as they stand (CR LF on the clipboard).
#include <algorithm>
#include <string>

#include "../core/library_internal.h"
#include "../core/port.h"
#include "orvplat/win.h"
#include "terminal.h"

namespace {

// The clipboard's text, which is then no longer on the clipboard; false when it cannot
// be opened or holds none.
bool takeClipboardText(HWND control, std::string* text) {
    if (!OpenClipboard(control)) return false;
    int32_t n = GetClipboardText(nullptr, 0);
    if (n <= 0) {
        CloseClipboard();
        return false;
    }
    text->assign(static_cast<size_t>(n) + 1, '\0');
    GetClipboardText(text->data(), n + 1);
    text->resize(static_cast<size_t>(n));
    EmptyClipboard();
    CloseClipboard();
    return true;
}

}  // namespace

ORVAPI int16_t PASTECLIPBOARD(HWND control) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    std::string text;
    if (!takeClipboardText(control, &text)) return 0;
    if (!(o = findCommObject(control)) || !o->portOpen) return 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t length = text.size();
    if (o->echo) {
        for (size_t at = 0; at < length && IsWindow(control); at += 32767)
            printToTerminal(control, bytes + at, static_cast<int16_t>(std::min<size_t>(32767, length - at)));
        if (!(o = findCommObject(control)) || !o->portOpen) return 1;
    }
    // One write; a text beyond one 16-bit count goes in as few writes as it needs
    // rather than being cut short.
    for (size_t at = 0; at < length; at += 32767) {
        auto count = static_cast<int16_t>(std::min<size_t>(32767, length - at));
        int16_t written = WriteComm(o->commId, bytes + at, count);
        if (written != count) {
            reportCommErrorsNow(control);
            return 1;
        }
    }
    updateLatches(control);
    return 1;
}

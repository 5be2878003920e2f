// The clipboard: opened by one window at a time, holding plain text with CR LF line
// ends. The backend keeps the content (the system clipboard on Qt).
#include <cstring>
#include <string>

#include "orvplat/backend.h"
#include "orvplat/win.h"
#include "../core/runtime.h"

namespace {
HWND openedBy = 0;
bool isOpen = false;
}  // namespace

void orv::resetClipboard() {
    isOpen = false;
    openedBy = 0;
}

BOOL OpenClipboard(HWND owner) {
    if (isOpen) return FALSE;
    isOpen = true;
    openedBy = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    if (!isOpen) return FALSE;
    isOpen = false;
    openedBy = 0;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!isOpen) return FALSE;
    return orv::backend().setClipboardText(std::string()) ? TRUE : FALSE;
}

BOOL SetClipboardText(const char* text) {
    if (!isOpen || !text) return FALSE;
    return orv::backend().setClipboardText(text) ? TRUE : FALSE;
}

namespace {

// Text ends at its first NUL, as plain text on the clipboard does.
int32_t copyOut(std::string text, char* buffer, int32_t size) {
    text.resize(std::strlen(text.c_str()));
    if (text.empty()) return -1;
    int32_t n = static_cast<int32_t>(text.size());
    if (buffer && size > 0) {
        int32_t copied = n < size - 1 ? n : size - 1;
        std::memcpy(buffer, text.data(), static_cast<size_t>(copied));
        buffer[copied] = 0;
    }
    return n;
}

}  // namespace

BOOL SetPrimarySelection(const char* text) { return text && orv::backend().setPrimarySelection(text) ? TRUE : FALSE; }

int32_t GetPrimarySelection(char* buffer, int32_t size) {
    std::string text;
    if (!orv::backend().primarySelection(&text)) return -1;
    return copyOut(std::move(text), buffer, size);
}

int32_t GetClipboardText(char* buffer, int32_t size) {
    if (!isOpen) return -1;
    std::string text;
    if (!orv::backend().clipboardText(&text) || text.empty()) return -1;
    return copyOut(std::move(text), buffer, size);
}

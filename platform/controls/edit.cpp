// The single-line edit field: its text is the window text, with a caret position and
// a text limit; typed keys and the backend's report of native typing change it.
#include <algorithm>
#include <cctype>

#include "control_state.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

// Handles the single-line edit field, whose text is the window title and whose caret and limit are
// in ControlState. Keys reach typeChar and keyDown, which change a copy of the text and hand it to
// userChanged to store, show and report to the parent. Typing done in a native field arrives whole
// through editTyped, which applies the same limit but posts its notification. The read-only state
// is a window style bit that these paths check before changing text.
constexpr const char* kEditClass = "EDIT";
// Below 32767, so a limit, a length or a caret position within it fits the int16_t fields.
constexpr size_t kLargestLine = 30000;

size_t limitOf(const ControlState& s) { return s.limit > 0 ? static_cast<size_t>(s.limit) : kLargestLine; }

// The text changed by the user: the window text, the view and the parent's EN_CHANGE.
void userChanged(HWND hwnd, std::string text) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    // Stores the text directly, so no WM_SETTEXT is sent; the backend and the view are updated by
    // the next two calls.
    w->title = std::move(text);
    backend().setTitle(hwnd, w->title.c_str());
    controlChanged(hwnd);
    notifyParent(hwnd, EN_CHANGE);
}

void typeChar(HWND hwnd, ControlState& s, unsigned char c) {
    LONG style = windowStyle(hwnd);
    if (style & ES_READONLY) return;
    std::string text = windowText(hwnd);
    // The caret is stored apart from the text, which may have become shorter since, so it is
    // brought into 0 to size before it is used as an index.
    size_t caret = std::min(static_cast<size_t>(std::max<int16_t>(s.caret, 0)), text.size());
    // Backspace removes the character before the caret: "coat" with the caret at 2 becomes "cat"
    // with the caret at 1. At position 0 nothing is sent.
    if (c == 8) {
        if (caret == 0) return;
        text.erase(caret - 1, 1);
        s.caret = static_cast<int16_t>(caret - 1);
        userChanged(hwnd, text);
        return;
    }
    if (c < 32) return;
    // The limit is checked after backspace has been handled, so a full field can still be
    // shortened. The refused character leaves the text as it is.
    if (text.size() >= limitOf(s)) {
        MessageBeep(0);
        notifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    if (style & ES_UPPERCASE) c = static_cast<unsigned char>(std::toupper(c));
    if (style & ES_LOWERCASE) c = static_cast<unsigned char>(std::tolower(c));
    text.insert(caret, 1, static_cast<char>(c));
    // The caret is set before userChanged, because the parent's EN_CHANGE handler runs inside that
    // call and may ask for it with EM_GETSEL.
    s.caret = static_cast<int16_t>(caret + 1);
    userChanged(hwnd, text);
}

void keyDown(HWND hwnd, ControlState& s, WPARAM key) {
    std::string text = windowText(hwnd);
    int16_t n = static_cast<int16_t>(text.size());
    switch (key) {
    case VK_LEFT: s.caret = static_cast<int16_t>(std::max(s.caret - 1, 0)); break;
    case VK_RIGHT: s.caret = static_cast<int16_t>(std::min<int>(s.caret + 1, n)); break;
    case VK_HOME: s.caret = 0; break;
    case VK_END: s.caret = n; break;
    case VK_DELETE:
        // Delete removes the character at the caret and the caret stays: "cat" at 1 becomes "ct"
        // at 1. It returns early since userChanged has already refreshed the view.
        if (!(windowStyle(hwnd) & ES_READONLY) && s.caret < n) {
            text.erase(static_cast<size_t>(s.caret), 1);
            userChanged(hwnd, text);
        }
        return;
    default: return;
    }
    controlChanged(hwnd);
}

LRESULT editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    ControlState* s = controlState(hwnd);
    switch (message) {
    case WM_CREATE: {
        ControlState& fresh = attachControlState(hwnd, ControlView::Edit);
        // Places the caret behind the text the window was created with. The new record is used
        // here because s was looked up before it was attached.
        fresh.caret = static_cast<int16_t>(windowText(hwnd).size());
        controlChanged(hwnd);
        return 0;
    }
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_CHAR:
        if (s) typeChar(hwnd, *s, static_cast<unsigned char>(wParam));
        return 0;
    case WM_KEYDOWN:
        if (s) keyDown(hwnd, *s, wParam);
        return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
        // Entering a field selects it all, as the dialog manager does on Tab.
        if (s) s->caret = static_cast<int16_t>(windowText(hwnd).size());
        controlChanged(hwnd);
        notifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: notifyParent(hwnd, EN_KILLFOCUS); return 0;
    case EM_LIMITTEXT:
        // Capped before the cast: 40000 would otherwise turn into -25536, which limitOf treats as
        // no limit. 0 selects the largest line.
        if (s) s->limit = static_cast<int16_t>(std::min<WPARAM>(wParam, kLargestLine));
        return 0;
    case EM_SETREADONLY: {
        LONG style = windowStyle(hwnd);
        SetWindowLong(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        controlChanged(hwnd);
        return TRUE;
    }
    case EM_GETSEL: return s ? MAKELONG(static_cast<WORD>(s->caret), static_cast<WORD>(s->caret)) : 0;
    case EM_SETSEL:
        if (s) {
            int16_t n = static_cast<int16_t>(windowText(hwnd).size());
            int16_t end = static_cast<int16_t>(HIWORD(lParam));
            // The end of the requested range becomes the caret. An end of -1, the usual way to say
            // up to the end, or one past the text gives n; a range of 0 to 2 in "abc" gives 2.
            s->caret = end < 0 || end > n ? n : end;
            controlChanged(hwnd);
        }
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void registerEditClass() { registerControlClass(kEditClass, editProc); }

void editTyped(HWND hwnd, const std::string& text, int16_t caret) {
    ControlState* s = controlState(hwnd);
    if (!s || (s->kind != ControlView::Edit && s->kind != ControlView::ComboBox)) return;
    if (windowStyle(hwnd) & ES_READONLY && s->kind == ControlView::Edit) {
        // Asks for the control to be shown again, so that the stored text replaces what was typed
        // natively.
        controlChanged(hwnd);
        return;
    }
    std::string bounded = text.substr(0, limitOf(*s));
    // Stored before the comparison below, so a report that moves just the caret is still kept.
    s->caret = static_cast<int16_t>(std::min<size_t>(static_cast<size_t>(std::max<int16_t>(caret, 0)), bounded.size()));
    Window* w = findWindow(hwnd);
    if (!w || w->title == bounded) return;
    w->title = bounded;
    controlChanged(hwnd);
    HWND parent = GetParent(hwnd);
    WORD code = s->kind == ControlView::Edit ? EN_CHANGE : CBN_EDITCHANGE;
    // Posted and not sent, so the parent's handler runs later from the message loop and not inside
    // the backend's report.
    if (parent) PostMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), MAKELONG(hwnd, code));
}

}  // namespace orv

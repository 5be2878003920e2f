// The combo box: a drop-down list (the chosen item shows) or a drop-down with an
// edit field. Its list works with the list box's messages; its text is the window
// text.
#include <algorithm>

#include "control_state.h"
#include "orvplat/runtime_services.h"

namespace orv {

int16_t addDirectoryEntries(HWND list, UINT fileType, const char* pattern);  // dialogs/dir_list.cpp

namespace {

constexpr const char* kComboBoxClass = "COMBOBOX";

bool hasEdit(HWND hwnd) { return (windowStyle(hwnd) & 0x03) != CBS_DROPDOWNLIST; }

// The combo message's list counterpart, 0 when it has none.
UINT listCounterpart(UINT message) {
    switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    default: return 0;
    }
}

// The shown text follows the chosen item.
void showChosen(HWND hwnd, ControlState& s) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    w->title = s.current >= 0 && static_cast<size_t>(s.current) < s.items.size()
                   ? s.items[static_cast<size_t>(s.current)].text
                   : "";
    s.caret = static_cast<int16_t>(w->title.size());
    backend().setTitle(hwnd, w->title.c_str());
    controlChanged(hwnd);
}

void choose(HWND hwnd, ControlState& s, int16_t index, bool byUser) {
    if (index >= static_cast<int16_t>(s.items.size())) return;
    bool changed = s.current != index;
    for (ListItem& item : s.items) item.selected = false;
    if (index >= 0) s.items[static_cast<size_t>(index)].selected = true;
    s.current = index;
    showChosen(hwnd, s);
    if (byUser && changed) notifyParent(hwnd, CBN_SELCHANGE);
}

void keyDown(HWND hwnd, ControlState& s, WPARAM key) {
    int16_t n = static_cast<int16_t>(s.items.size());
    if (n == 0) return;
    int16_t at = s.current;
    switch (key) {
    case VK_UP: at = static_cast<int16_t>(std::max(at - 1, 0)); break;
    case VK_DOWN: at = static_cast<int16_t>(std::min(at + 1, n - 1)); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = static_cast<int16_t>(n - 1); break;
    default: return;
    }
    choose(hwnd, s, at, true);
}

LRESULT comboMessage(HWND hwnd, ControlState& s, UINT message, WPARAM wParam, LPARAM lParam) {
    bool sorted = (windowStyle(hwnd) & CBS_SORT) != 0;
    switch (message) {
    case CB_GETCURSEL: return s.current;
    case CB_SETCURSEL: {
        int16_t index = static_cast<int16_t>(wParam);
        if (index >= static_cast<int16_t>(s.items.size())) return CB_ERR;
        choose(hwnd, s, index < 0 ? -1 : index, false);
        return index < 0 ? CB_ERR : index;
    }
    case CB_SELECTSTRING: {
        int16_t at = findItem(s, static_cast<int16_t>(wParam), reinterpret_cast<const char*>(lParam), false);
        if (at >= 0) choose(hwnd, s, at, false);
        return at;
    }
    case CB_SHOWDROPDOWN:
        s.dropped = wParam != 0;
        controlChanged(hwnd);
        return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped ? TRUE : FALSE;
    case CB_LIMITTEXT: s.limit = static_cast<int16_t>(std::min<WPARAM>(wParam, 30000)); return TRUE;
    case CB_GETEDITSEL: return MAKELONG(static_cast<WORD>(s.caret), static_cast<WORD>(s.caret));
    case CB_SETEDITSEL: return TRUE;
    case CB_DIR: return addDirectoryEntries(hwnd, wParam, reinterpret_cast<const char*>(lParam));
    default: break;
    }
    UINT list = listCounterpart(message);
    if (!list) return CB_ERR;
    int16_t before = s.current;
    LRESULT r = listMessage(hwnd, s, list, wParam, lParam, sorted, false);
    if (message == CB_RESETCONTENT && !hasEdit(hwnd)) showChosen(hwnd, s);
    else if (before != s.current && before >= 0 && s.current < 0 && !hasEdit(hwnd)) showChosen(hwnd, s);
    return r;
}

LRESULT comboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    ControlState* s = controlState(hwnd);
    switch (message) {
    case WM_CREATE:
        attachControlState(hwnd, ControlView::ComboBox);
        if (!hasEdit(hwnd)) SetWindowText(hwnd, "");
        controlChanged(hwnd);
        return 0;
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | (hasEdit(hwnd) ? DLGC_WANTCHARS | DLGC_HASSETSEL : 0);
    case WM_ORV_PICK:
        if (!s) return 0;
        if (lParam == PICK_DROP) {
            notifyParent(hwnd, CBN_DROPDOWN);
            return 0;
        }
        choose(hwnd, *s, static_cast<int16_t>(wParam), true);
        return 0;
    case WM_KEYDOWN:
        if (s && (wParam == VK_UP || wParam == VK_DOWN || !hasEdit(hwnd))) keyDown(hwnd, *s, wParam);
        return 0;
    case WM_CHAR:
        if (s && hasEdit(hwnd)) {
            std::string text = windowText(hwnd);
            size_t limit = s->limit > 0 ? static_cast<size_t>(s->limit) : 30000;
            if (wParam == 8 && !text.empty()) text.pop_back();
            else if (wParam >= 32 && text.size() < limit) text.push_back(static_cast<char>(wParam));
            else return 0;
            SetWindowText(hwnd, text.c_str());
            s->caret = static_cast<int16_t>(text.size());
            controlChanged(hwnd);
            notifyParent(hwnd, CBN_EDITCHANGE);
        } else if (s && wParam >= 32) {
            // A letter chooses the next item that begins with it.
            char prefix[2] = {static_cast<char>(wParam), 0};
            int16_t at = findItem(*s, s->current, prefix, false);
            if (at >= 0) choose(hwnd, *s, at, true);
        }
        return 0;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: notifyParent(hwnd, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS); return 0;
    default: break;
    }
    if (s && message >= WM_USER && message < WM_USER + 64) return comboMessage(hwnd, *s, message, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void registerComboBoxClass() { registerControlClass(kComboBoxClass, comboProc); }

}  // namespace orv

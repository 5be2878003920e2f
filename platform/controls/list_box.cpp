// The list box: items with texts, item data and selection, sorted or not, single or
// multiple selection, tab stops. The list messages serve the combo box as well.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "control_state.h"
#include "orvplat/runtime_services.h"

namespace orv {

// Implements the list box and the list messages it shares with the combo box, all working on the
// items, current index and top index in ControlState. Clicks, keys and backend picks end in
// userPick, which updates the selection and notifies the parent if LBS_NOTIFY is set. Application
// messages go to listMessage, which changes or reads the list without notifying the parent. Small
// helpers keep the current index in step when items are inserted or deleted. The state exists from
// WM_CREATE to WM_DESTROY, and the sort and selection modes are read from the window style for
// each message.
int16_t addDirectoryEntries(HWND list, UINT fileType, const char* pattern);  // dialogs/dir_list.cpp

namespace {

constexpr const char* kListBoxClass = "LISTBOX";
// Indexes and counts travel as int16_t, whose largest value is 32767.
constexpr size_t kMaxItems = 32767;

// Replaces a null pointer, because building a std::string from null or comparing with it is
// undefined.
const char* textParam(LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return text ? text : "";
}

bool validIndex(const ControlState& s, LPARAM index) {
    return index >= 0 && static_cast<size_t>(index) < s.items.size();
}

// Returns the new item's index or an error code. An index of -1 appends, and a sorted insert
// ignores the index.
int16_t insertAt(ControlState& s, int16_t index, const char* text, bool sorted) {
    if (s.items.size() >= kMaxItems) return static_cast<int16_t>(LB_ERRSPACE);
    size_t at = s.items.size();
    if (sorted) {
        // upper_bound places a new text after those equal to it without regard to case: "pear"
        // added to "apple", "Pear" goes to index 2. It needs the items to be in the order of this
        // same comparison.
        auto it = std::upper_bound(s.items.begin(), s.items.end(), text, [](const char* t, const ListItem& item) {
            return strcasecmp(t, item.text.c_str()) < 0;
        });
        at = static_cast<size_t>(it - s.items.begin());
    } else if (index >= 0) {
        // An index equal to the size is allowed and means append; one beyond it is refused before
        // the iterator is formed.
        if (static_cast<size_t>(index) > s.items.size()) return static_cast<int16_t>(LB_ERR);
        at = static_cast<size_t>(index);
    }
    s.items.insert(s.items.begin() + static_cast<long>(at), ListItem{text, 0, false});
    // Keeps s.current on the same item: with current 2, an insert at 1 moves that item to 3. A
    // current of -1 stays, as the insert position is at least 0.
    if (s.current >= static_cast<int16_t>(at)) ++s.current;
    return static_cast<int16_t>(at);
}

// Clears the old selection and sets at most one item. s.current takes the index unchecked, so
// callers pass a valid one or -1 for no selection.
void selectOnly(ControlState& s, int16_t index) {
    for (ListItem& item : s.items) item.selected = false;
    if (index >= 0 && static_cast<size_t>(index) < s.items.size()) s.items[static_cast<size_t>(index)].selected = true;
    s.current = index;
}

LRESULT deleteAt(ControlState& s, LPARAM index) {
    if (!validIndex(s, index)) return LB_ERR;
    s.items.erase(s.items.begin() + index);
    // Deleting the current item leaves no selection. Deleting one before it shifts the index, so
    // with current 3 and item 1 deleted it becomes 2 and still names the same item.
    if (s.current == index) s.current = -1;
    else if (s.current > index) --s.current;
    return static_cast<LRESULT>(s.items.size());
}

LRESULT copyText(const ControlState& s, WPARAM index, LPARAM buffer) {
    if (!validIndex(s, index) || !buffer) return LB_ERR;
    const std::string& t = s.items[index].text;
    // Copies the terminating zero too, so the caller's buffer needs one byte more than the length
    // LB_GETTEXTLEN reports. The returned length leaves the zero out.
    std::memcpy(reinterpret_cast<char*>(buffer), t.c_str(), t.size() + 1);
    return static_cast<LRESULT>(t.size());
}

// Writes the indexes of selected items in ascending order, at most max of them. With items 1, 4
// and 6 selected and a max of 2 it stores 1 and 4 and returns 2. A null buffer turns it into a
// plain count.
LRESULT selectedItems(const ControlState& s, WPARAM max, LPARAM buffer, bool multiple) {
    if (!multiple) return LB_ERR;
    auto* out = reinterpret_cast<int16_t*>(buffer);
    LRESULT n = 0;
    for (size_t i = 0; i < s.items.size() && n < static_cast<LRESULT>(max); ++i)
        if (s.items[i].selected) {
            if (out) out[n] = static_cast<int16_t>(i);
            ++n;
        }
    return n;
}

LRESULT setSelection(ControlState& s, WPARAM on, LPARAM index, bool multiple) {
    if (!multiple) return LB_ERR;
    // Index -1 addresses the whole list and leaves the caret item where it was; a single index
    // also moves the caret there.
    if (index == -1 || static_cast<int16_t>(index) == -1) {
        for (ListItem& item : s.items) item.selected = on != 0;
        return LB_OKAY;
    }
    if (!validIndex(s, index)) return LB_ERR;
    s.items[index].selected = on != 0;
    s.current = static_cast<int16_t>(index);
    return LB_OKAY;
}

int16_t itemHeight(HWND hwnd) {
    FontSpec f = fontSpec(static_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)));
    // At least 1, because the click handler divides by this height.
    return std::max<int16_t>(f.height, 1);
}

// The user chose an item: by click, key or the backend's report.
void userPick(HWND hwnd, ControlState& s, int16_t index, bool toggle, bool twice) {
    // Drops picks outside the list, such as a click below the last item, so callers need not check
    // the index.
    if (index < 0 || static_cast<size_t>(index) >= s.items.size()) return;
    bool multiple = (windowStyle(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    bool changed;
    // In a multiple-selection list a toggle flips the item, while a plain move changes just the
    // caret item. A single-selection list ignores toggle and selects the item.
    if (multiple && toggle) {
        s.items[static_cast<size_t>(index)].selected = !s.items[static_cast<size_t>(index)].selected;
        s.current = index;
        changed = true;
    } else if (multiple) {
        changed = s.current != index;
        s.current = index;
    } else {
        // Counts as a change too when the caret is already on the item but the item is not
        // selected.
        changed = s.current != index || !s.items[static_cast<size_t>(index)].selected;
        selectOnly(s, index);
    }
    controlChanged(hwnd);
    if (!(windowStyle(hwnd) & LBS_NOTIFY)) return;
    if (changed) notifyParent(hwnd, LBN_SELCHANGE);
    // The LBN_SELCHANGE handler may have destroyed the list box, so the window is checked again,
    // and the state is not touched after that notification.
    if (twice && IsWindow(hwnd)) notifyParent(hwnd, LBN_DBLCLK);
}

void keyDown(HWND hwnd, ControlState& s, WPARAM key) {
    int16_t n = static_cast<int16_t>(s.items.size());
    if (n == 0) return;
    int16_t at = s.current;
    bool multiple = (windowStyle(hwnd) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
    switch (key) {
    // Up and Down stop at the ends. Of five items, Down on item 4 gives min(5, 4) = 4; with no
    // current item, both keys lead to item 0.
    case VK_UP: at = static_cast<int16_t>(std::max(at - 1, 0)); break;
    case VK_DOWN: at = static_cast<int16_t>(std::min(at + 1, n - 1)); break;
    case VK_HOME: at = 0; break;
    case VK_END: at = static_cast<int16_t>(n - 1); break;
    case ' ':
        if (multiple && at >= 0) userPick(hwnd, s, at, true, false);
        return;
    default: return;
    }
    if (at < 0) at = 0;
    // Moves without toggling, so in a multiple-selection list the arrows leave the selected items
    // as they are.
    userPick(hwnd, s, at, false, false);
}

LRESULT listBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlState* s = controlState(hwnd);
    if (LRESULT r; commonControlMessage(hwnd, message, wParam, lParam, &r)) return r;
    switch (message) {
    case WM_CREATE:
        attachControlState(hwnd, ControlView::ListBox);
        controlChanged(hwnd);
        return 0;
    case WM_DESTROY: detachControlState(hwnd); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ORV_PICK:
        if (s) userPick(hwnd, *s, static_cast<int16_t>(wParam), true, lParam == PICK_DOUBLE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        if (s) {
            // Turns the height of the click into a row: with top 3, y 40 and rows of 16, 40 / 16
            // is 2 and the index is 5.
            int16_t index = static_cast<int16_t>(s->top + static_cast<int16_t>(HIWORD(lParam)) / itemHeight(hwnd));
            userPick(hwnd, *s, index, true, message == WM_LBUTTONDBLCLK);
        }
        return 0;
    case WM_KEYDOWN:
        if (s) keyDown(hwnd, *s, wParam);
        return 0;
    case WM_CHAR:
        if (s && wParam == ' ') keyDown(hwnd, *s, ' ');
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (windowStyle(hwnd) & LBS_NOTIFY) notifyParent(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case LB_DIR: return addDirectoryEntries(hwnd, wParam, reinterpret_cast<const char*>(lParam));
    default: break;
    }
    if (s && message >= WM_USER && message < WM_USER + 64) {
        LONG style = windowStyle(hwnd);
        // Passes the modes as flags because the combo box calls the same function with its own
        // sort style and without multiple selection.
        return listMessage(hwnd, *s, message, wParam, lParam, (style & LBS_SORT) != 0,
                           (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0);
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT listMessage(HWND hwnd, ControlState& s, UINT message, WPARAM wParam, LPARAM lParam, bool sorted,
                    bool multiple) {
    LRESULT r = LB_ERR;
    // Messages that change the list leave this set and share the refresh below; the default case
    // clears it and falls through to the second switch, which answers queries. Cases that return
    // directly skip the refresh.
    bool changes = true;
    switch (message) {
    case LB_ADDSTRING: r = insertAt(s, -1, textParam(lParam), sorted); break;
    // The position is taken as given even in a sorted list. The cast turns a wParam of 0xFFFF into
    // -1, which appends.
    case LB_INSERTSTRING: r = insertAt(s, static_cast<int16_t>(wParam), textParam(lParam), false); break;
    case LB_DELETESTRING: r = deleteAt(s, static_cast<int16_t>(wParam)); break;
    case LB_RESETCONTENT:
        s.items.clear();
        s.current = -1;
        s.top = 0;
        r = LB_OKAY;
        break;
    case LB_SETCURSEL:
        if (multiple) return LB_ERR;
        if (static_cast<int16_t>(wParam) == -1) {
            selectOnly(s, -1);
            r = LB_ERR;  // as documented: -1 clears and reports LB_ERR
        } else if (validIndex(s, static_cast<int16_t>(wParam))) {
            selectOnly(s, static_cast<int16_t>(wParam));
            r = s.current;
        }
        break;
    case LB_SETSEL: r = setSelection(s, wParam, static_cast<int16_t>(lParam), multiple); break;
    case LB_SELITEMRANGE: {
        if (!multiple) return LB_ERR;
        int16_t first = static_cast<int16_t>(LOWORD(lParam)), last = static_cast<int16_t>(HIWORD(lParam));
        // The range includes both ends. A start below 0 is raised to 0, the loop stops at the end
        // of the list, and the caret item does not move.
        for (int16_t i = std::max<int16_t>(first, 0); i <= last && validIndex(s, i); ++i)
            s.items[static_cast<size_t>(i)].selected = wParam != 0;
        r = LB_OKAY;
        break;
    }
    case LB_SELECTSTRING: {
        if (multiple) return LB_ERR;
        int16_t at = findItem(s, static_cast<int16_t>(wParam), textParam(lParam), false);
        if (at >= 0) selectOnly(s, at);
        r = at;
        break;
    }
    case LB_SETTOPINDEX:
        if (!validIndex(s, static_cast<int16_t>(wParam))) return LB_ERR;
        s.top = static_cast<int16_t>(wParam);
        r = LB_OKAY;
        break;
    case LB_SETTABSTOPS: {
        s.tabStops.clear();
        const auto* stops = reinterpret_cast<const int16_t*>(lParam);
        // One value is a spacing and not a single stop: 20 gives 20, 40 and so on up to 320. The
        // numbers stay in dialog units until controlView maps them. A count of 0 leaves the list
        // empty, which brings back the default stops.
        if (wParam == 1 && stops) {
            for (int16_t i = 1; i <= 16; ++i) s.tabStops.push_back(static_cast<int16_t>(stops[0] * i));
        } else if (stops) {
            for (WPARAM i = 0; i < wParam; ++i) s.tabStops.push_back(stops[i]);
        }
        r = TRUE;
        break;
    }
    case LB_SETITEMDATA:
        if (!validIndex(s, static_cast<int16_t>(wParam))) return LB_ERR;
        s.items[static_cast<int16_t>(wParam)].data = static_cast<DWORD>(lParam);
        // Returns without a refresh, since item data is not part of what is shown.
        return LB_OKAY;
    default: changes = false; break;
    }
    if (changes) {
        controlChanged(hwnd);
        return r;
    }
    switch (message) {
    case LB_GETCOUNT: return static_cast<LRESULT>(s.items.size());
    case LB_GETCURSEL:
        // With multiple selection this is the caret item, selected or not. With single selection
        // the item must also be marked selected, otherwise the answer is LB_ERR.
        if (multiple) return s.current;
        return validIndex(s, s.current) && s.items[static_cast<size_t>(s.current)].selected ? s.current : LB_ERR;
    case LB_GETSEL:
        if (!validIndex(s, static_cast<int16_t>(wParam))) return LB_ERR;
        return s.items[static_cast<int16_t>(wParam)].selected ? 1 : 0;
    case LB_GETTEXT: return copyText(s, static_cast<int16_t>(wParam), lParam);
    case LB_GETTEXTLEN:
        if (!validIndex(s, static_cast<int16_t>(wParam))) return LB_ERR;
        return static_cast<LRESULT>(s.items[static_cast<int16_t>(wParam)].text.size());
    case LB_GETITEMDATA:
        if (!validIndex(s, static_cast<int16_t>(wParam))) return LB_ERR;
        return static_cast<LRESULT>(s.items[static_cast<int16_t>(wParam)].data);
    case LB_FINDSTRING: return findItem(s, static_cast<int16_t>(wParam), textParam(lParam), false);
    case LB_FINDSTRINGEXACT: return findItem(s, static_cast<int16_t>(wParam), textParam(lParam), true);
    // A null buffer asks for the count alone, and 0xFFFF lies above kMaxItems, so the maximum does
    // not cut it short.
    case LB_GETSELCOUNT: return selectedItems(s, 0xFFFF, 0, multiple);
    case LB_GETSELITEMS: return selectedItems(s, wParam, lParam, multiple);
    case LB_GETTOPINDEX: return s.top;
    case LB_GETITEMRECT: {
        if (!validIndex(s, static_cast<int16_t>(wParam)) || !lParam) return LB_ERR;
        int16_t h = itemHeight(hwnd);
        RECT client{};
        GetClientRect(hwnd, &client);
        // Rows are measured from the top item: index 5 with top 3 and height 16 spans 32 to 48.
        // Items scrolled off above get negative coordinates.
        int16_t y = static_cast<int16_t>((static_cast<int16_t>(wParam) - s.top) * h);
        *reinterpret_cast<RECT*>(lParam) = RECT{0, y, client.right, static_cast<int16_t>(y + h)};
        return LB_OKAY;
    }
    default: return LB_ERR;
    }
}

void registerListBoxClass() { registerControlClass(kListBoxClass, listBoxProc); }

}  // namespace orv

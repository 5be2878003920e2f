// Control state by window, and the view a backend shows of it.
#include "control_state.h"
#include "orvplat/runtime_services.h"

#include <strings.h>

#include <cstring>
#include <unordered_map>

namespace orv {
namespace {

// Keeps one ControlState per control window in a single map and offers the services the control
// classes share: parent notifications, common messages, item search and class registration. A
// control attaches its record on WM_CREATE and detaches it on WM_DESTROY; between the two,
// controlState finds it by handle. After a change the control calls controlChanged, and
// controlView builds a fresh copy of the look from the record, the window's title and its style
// bits.
std::unordered_map<HWND, ControlState>& states() {
    static std::unordered_map<HWND, ControlState> map;
    return map;
}

// Converts a horizontal distance from dialog units to pixels by mapping a rectangle whose right
// edge is that distance. The parent is passed because dialog units depend on the dialog's font.
int16_t mapTabStop(HWND hwnd, int16_t dialogUnits) {
    RECT r{0, 0, dialogUnits, 0};
    MapDialogRect(GetParent(hwnd), &r);
    return r.right;
}

// Fills two parallel lists, so entry i of selected belongs to entry i of items. It appends, and
// therefore relies on controlView having reset the view.
void fillItems(const ControlState& s, ControlView* view) {
    view->items.reserve(s.items.size());
    view->selected.reserve(s.items.size());
    for (const ListItem& item : s.items) {
        view->items.push_back(item.text);
        view->selected.push_back(item.selected ? 1 : 0);
    }
}

// The result is 0 for left, 1 for centre and 2 for right. The edit styles already have these
// values in their low two bits; static styles share their low bits with other types, so the two
// that matter are compared by name and the rest give 0.
uint8_t alignOf(LONG style, ControlView::Kind kind) {
    LONG low = style & 0x0F;
    if (kind == ControlView::Edit) return static_cast<uint8_t>(style & 0x03);
    if (kind == ControlView::Text) return low == SS_CENTER ? 1 : (low == SS_RIGHT ? 2 : 0);
    return 0;
}

}  // namespace

// Null before the state is attached and after it is detached, so callers must check. The pointer
// stays good while other controls come and go, since an unordered_map does not move its elements,
// but it dies with this window's entry.
ControlState* controlState(HWND hwnd) {
    auto it = states().find(hwnd);
    return it == states().end() ? nullptr : &it->second;
}

// Assigning a new ControlState clears whatever an earlier window with the same handle value may
// have left.
ControlState& attachControlState(HWND hwnd, ControlView::Kind kind) {
    ControlState& s = states()[hwnd];
    s = ControlState{};
    s.kind = kind;
    return s;
}

void detachControlState(HWND hwnd) { states().erase(hwnd); }

void controlChanged(HWND hwnd) { backend().controlChanged(hwnd); }

LONG windowStyle(HWND hwnd) { return GetWindowLong(hwnd, GWL_STYLE); }

std::string windowText(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->title : std::string();
}

// Uses SendMessage, so the parent's handler finishes before this returns and may have changed or
// destroyed the control. The id travels in wParam, the control handle in the low word of lParam
// and the code in the high word.
void notifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (!parent) return;
    SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(control)), MAKELONG(control, code));
}

bool commonControlMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    ControlState* s = controlState(hwnd);
    *result = 0;
    switch (message) {
    case WM_SETFONT:
        if (s) s->font = static_cast<HFONT>(wParam);
        controlChanged(hwnd);
        return true;
    case WM_GETFONT: *result = s ? s->font : 0; return true;
    case WM_ENABLE: controlChanged(hwnd); return true;
    case WM_ORV_FOCUS:
        if (IsWindowEnabled(hwnd)) SetFocus(hwnd);
        return true;
    // A nonzero answer says the background is dealt with, so no default erase follows.
    case WM_ERASEBKGND: *result = 1; return true;
    default: return false;
    }
}

bool controlView(HWND hwnd, ControlView* view) {
    ControlState* s = controlState(hwnd);
    Window* w = findWindow(hwnd);
    if (!s || !w || !view) return false;
    *view = ControlView{};
    view->kind = s->kind;
    view->text = w->title;
    view->align = alignOf(w->style, s->kind);
    view->check = s->check;
    view->enabled = IsWindowEnabled(hwnd) != 0;
    view->caret = s->caret;
    view->current = s->current;
    view->top = s->top;
    view->dropped = s->dropped;
    // Asks by message and not from s->font, so a window procedure that answers WM_GETFONT
    // differently is respected.
    view->font = fontSpec(static_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0)));
    switch (s->kind) {
    case ControlView::Edit:
        view->readOnly = (w->style & ES_READONLY) != 0;
        view->password = (w->style & ES_PASSWORD) != 0;
        break;
    case ControlView::ListBox:
        view->multiple = (w->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        fillItems(*s, view);
        // With no stops set, sixteen defaults are made at 32, 64 and so on up to 512 dialog units,
        // each 32 being about eight average characters. Stored stops are mapped to pixels in the
        // same way.
        if (w->style & LBS_USETABSTOPS) {
            if (s->tabStops.empty())
                for (int16_t i = 1; i <= 16; ++i)
                    view->tabStops.push_back(mapTabStop(hwnd, static_cast<int16_t>(32 * i)));
            for (int16_t stop : s->tabStops) view->tabStops.push_back(mapTabStop(hwnd, stop));
        }
        break;
    case ControlView::ComboBox:
        view->editable = (w->style & 0x03) != CBS_DROPDOWNLIST;
        fillItems(*s, view);
        break;
    case ControlView::ScrollBar: view->vertical = (w->style & SBS_VERT) != 0; break;
    default: break;
    }
    return true;
}

ControlView::Kind controlKind(HWND hwnd) {
    const ControlState* s = controlState(hwnd);
    return s ? s->kind : ControlView::None;
}

int16_t listItemCount(HWND hwnd) {
    const ControlState* s = controlState(hwnd);
    return s ? static_cast<int16_t>(s->items.size()) : 0;
}

int16_t listItemIndex(HWND hwnd, const std::string& text) {
    const ControlState* s = controlState(hwnd);
    return s ? findItem(*s, -1, text.c_str(), true) : -1;
}

// Returns the index of the first match, ignoring case, or -1. A prefix search with a text of
// length zero matches the first item tried.
int16_t findItem(const ControlState& s, int16_t after, const char* text, bool exact) {
    if (!text) return -1;
    size_t n = s.items.size();
    if (n == 0) return -1;
    size_t len = std::strlen(text);
    // With four items and after = 1 the order is 2, 3, 0, 1, so the item named by after is tried
    // last. With after = 3 the start is 4, which the modulo turns into 0. A negative or too large
    // value starts at the top.
    size_t start = (after < 0 || static_cast<size_t>(after) >= n) ? 0 : static_cast<size_t>(after) + 1;
    for (size_t k = 0; k < n; ++k) {
        size_t i = (start + k) % n;
        const std::string& t = s.items[i].text;
        bool hit = exact ? strcasecmp(t.c_str(), text) == 0 : strncasecmp(t.c_str(), text, len) == 0;
        if (hit) return static_cast<int16_t>(i);
    }
    return -1;
}

void paintOwnerDrawn(HWND hwnd, UINT ctlType, UINT itemState) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint must stay paired even without a parent to draw, because they mark
    // the area as painted. The DRAWITEMSTRUCT can live on the stack since SendMessage returns
    // after the parent has used it.
    BeginPaint(hwnd, &ps);
    DRAWITEMSTRUCT dis;
    dis.CtlType = ctlType;
    dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = itemState;
    dis.hwndItem = hwnd;
    dis.hDC = ps.hdc;
    GetClientRect(hwnd, &dis.rcItem);
    if (HWND parent = GetParent(hwnd))
        SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
    EndPaint(hwnd, &ps);
}

void registerControlClass(const char* name, WNDPROC proc) {
    WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.style = CS_GLOBALCLASS;
    RegisterClass(&wc);
}

void startDriverFromEnvironment();  // driver/driver.cpp

void registerControlClasses() {
    static bool registered = false;
    if (registered) return;
    // Set before the calls below, so a nested call returns at once and does not register the
    // classes twice.
    registered = true;
    startDriverFromEnvironment();
    registerScrollBarClass();
    registerListBoxClass();
    registerButtonClass();
    registerStaticClass();
    registerEditClass();
    registerComboBoxClass();
}

}  // namespace orv

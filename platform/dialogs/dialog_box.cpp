// Dialog boxes made from templates: modal ones run a nested loop until EndDialog with
// their owner disabled; modeless ones live until destroyed. The dialog procedure sees
// every message first; what it leaves goes to DefDlgProc.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "../controls/control_state.h"
#include "dialog_internal.h"

namespace orv {
namespace {

constexpr const char* kDialogClass = "OrvDialog";

std::unordered_map<HWND, std::unique_ptr<DialogState>>& dialogs() {
    static std::unordered_map<HWND, std::unique_ptr<DialogState>> map;
    return map;
}
std::vector<HWND> openOrder;

LRESULT dialogWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* d = dialogState(hwnd);
    if (message == WM_DESTROY && d) {
        if (d->proc) d->proc(hwnd, message, wParam, lParam);
        openOrder.erase(std::remove(openOrder.begin(), openOrder.end(), hwnd), openOrder.end());
        if (d->font) DeleteObject(d->font);
        dialogs().erase(hwnd);
        return 0;
    }
    if (d && d->proc) {
        LONG saved = GetWindowLong(hwnd, DWL_MSGRESULT);
        SetWindowLong(hwnd, DWL_MSGRESULT, 0);
        BOOL handled = d->proc(hwnd, message, wParam, lParam);
        if (!IsWindow(hwnd)) return 0;
        LONG result = SetWindowLong(hwnd, DWL_MSGRESULT, saved);
        if (handled) {
            // These messages answer with the procedure's result itself.
            if (message == WM_CTLCOLOR || message == WM_INITDIALOG) return handled;
            return result;
        }
    }
    return DefDlgProc(hwnd, message, wParam, lParam);
}

void registerDialogClass() {
    static bool done = false;
    if (done) return;
    done = true;
    WNDCLASS wc;
    wc.lpfnWndProc = dialogWndProc;
    wc.lpszClassName = kDialogClass;
    wc.style = CS_GLOBALCLASS;
    wc.cbWndExtra = 4;  // DWL_MSGRESULT
    wc.hbrBackground = CreateSolidBrush(RGB(192, 192, 192));
    RegisterClass(&wc);
}

RECT toPixels(const SIZE& u, int16_t x, int16_t y, int16_t cx, int16_t cy) {
    auto px = [&](int v) { return static_cast<int16_t>(v * u.cx / 4); };
    auto py = [&](int v) { return static_cast<int16_t>(v * u.cy / 8); };
    return RECT{px(x), py(y), px(x + cx), py(y + cy)};
}

bool isButtonClass(const char* name) { return strcasecmp(name, "BUTTON") == 0; }

void createItems(HWND hwnd, const DlgTemplate& t, const SIZE& units, HFONT font, int16_t* defaultId) {
    for (size_t i = 0; i < t.count; ++i) {
        const DlgItem& item = t.items[i];
        RECT r = toPixels(units, item.x, item.y, item.cx, item.cy);
        LONG style = item.style | WS_CHILD | ((item.flags & DLG_HIDDEN) ? 0 : WS_VISIBLE);
        HWND control = CreateWindow(item.className, item.text ? item.text : "", style, r.left, r.top,
                                    static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top),
                                    hwnd, static_cast<HMENU>(item.id), GetCurrentInstance(), nullptr);
        if (!control) {
            std::fprintf(stderr, "orvplat: dialog \"%s\": item %zu (id %d) could not be created\n", t.name, i + 1,
                         item.id);
            continue;
        }
        SendMessage(control, WM_SETFONT, font, FALSE);
        if (isButtonClass(item.className) && (item.style & 0x0F) == BS_DEFPUSHBUTTON) *defaultId = item.id;
    }
}

HWND firstTabItem(HWND dialog) {
    for (HWND h : childrenOf(dialog))
        if ((GetWindowLong(h, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(h) && IsWindowVisible(h)) return h;
    return 0;
}

// Positions are in dialog units from the owner's top-left corner.
RECT placement(const DlgTemplate& t, const SIZE& units, HWND owner) {
    RECT r = toPixels(units, t.x, t.y, t.cx, t.cy);
    RECT o{};
    if (owner && GetWindowRect(owner, &o)) {
        r.left = static_cast<int16_t>(r.left + o.left);
        r.right = static_cast<int16_t>(r.right + o.left);
        r.top = static_cast<int16_t>(r.top + o.top);
        r.bottom = static_cast<int16_t>(r.bottom + o.top);
    }
    return r;
}

HWND topLevelOf(HWND hwnd) {
    while (hwnd && GetParent(hwnd)) hwnd = GetParent(hwnd);
    return hwnd;
}

HWND createDialog(const char* name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    registerDialogClass();
    const DlgTemplate* t = findDialogTemplate(name);
    if (!t) {
        std::fprintf(stderr, "orvplat: no dialog template \"%s\"\n", name ? name : "");
        return 0;
    }
    if (std::string problem = templateProblem(t); !problem.empty()) {
        std::fprintf(stderr, "orvplat: %s\n", problem.c_str());
        return 0;
    }
    FontSpec spec = templateFont(t->fontName ? t->pointSize : 0);
    SIZE units = baseUnits(spec);
    owner = topLevelOf(owner);
    RECT r = placement(*t, units, owner);
    LONG style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND hwnd = CreateWindow(kDialogClass, t->caption ? t->caption : "", style, r.left, r.top,
                             static_cast<int16_t>(r.right - r.left), static_cast<int16_t>(r.bottom - r.top), 0, 0,
                             GetCurrentInstance(), nullptr);
    if (!hwnd) return 0;
    auto state = std::make_unique<DialogState>();
    state->hwnd = hwnd;
    state->tmpl = t;
    state->proc = proc;
    state->font = createFont(spec);
    state->owner = owner;
    state->modal = modal;
    DialogState* d = state.get();
    dialogs()[hwnd] = std::move(state);
    openOrder.push_back(hwnd);
    // A modal dialog's owner is disabled before the dialog sees its first message.
    if (modal && owner) d->ownerWasDisabled = EnableWindow(owner, FALSE) != 0;
    backend().frameChanged(hwnd);
    createItems(hwnd, *t, units, d->font, &d->defaultId);
    HWND first = firstTabItem(hwnd);
    LRESULT focusDefault = SendMessage(hwnd, WM_INITDIALOG, first, param);
    if (!IsWindow(hwnd)) return 0;
    if (focusDefault && first && !dialogState(hwnd)->ended) SetFocus(first);
    if ((modal || (t->style & WS_VISIBLE)) && !dialogState(hwnd)->ended) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

}  // namespace

DialogState* dialogState(HWND hwnd) {
    auto it = dialogs().find(hwnd);
    return it == dialogs().end() ? nullptr : it->second.get();
}

HWND dialogOf(HWND hwnd) {
    for (HWND h = hwnd; h; h = GetParent(h))
        if (dialogState(h)) return h;
    return 0;
}

HFONT dialogFont(HWND dialog) {
    DialogState* d = dialogState(dialog);
    return d ? d->font : 0;
}

std::vector<HWND> openDialogs() { return openOrder; }

bool isDialog(HWND hwnd) { return dialogState(hwnd) != nullptr; }

std::optional<std::string> dialogTemplateName(HWND hwnd) {
    const DialogState* d = dialogState(hwnd);
    if (!d || !d->tmpl) return std::nullopt;
    return std::string(d->tmpl->name);
}

bool frameView(HWND hwnd, FrameView* view) {
    Window* w = findWindow(hwnd);
    if (!w || !view) return false;
    *view = FrameView{};
    DialogState* d = dialogState(hwnd);
    view->dialog = d != nullptr;
    view->modalFrame = d && ((w->style & DS_MODALFRAME) || d->modal);
    view->caption = (w->style & WS_CAPTION) != 0 || !d;
    view->enabled = !(w->style & WS_DISABLED);
    view->owner = d ? d->owner : 0;
    view->minimized = isMinimized(hwnd);
    return true;
}

}  // namespace orv

using namespace orv;

int16_t DialogBoxParam(HINSTANCE, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
    HWND owner0 = topLevelOf(owner);
    bool ownerWasDisabled0 = owner0 && !IsWindowEnabled(owner0);
    HWND focusBefore = GetFocus();
    HWND hwnd = createDialog(templateName, owner, proc, param, true);
    if (!hwnd) {
        // The dialog ended or failed during its creation: the owner is as it was.
        if (owner0 && !ownerWasDisabled0) EnableWindow(owner0, TRUE);
        return -1;
    }
    DialogState* d = dialogState(hwnd);
    HWND top = d->owner;
    bool ownerWasDisabled = d->ownerWasDisabled;
    while (IsWindow(hwnd) && dialogState(hwnd) && !dialogState(hwnd)->ended) {
        if (!modalStep(hwnd)) {
            if (DialogState* left = dialogState(hwnd)) left->result = IDCANCEL;
            break;
        }
    }
    int16_t result = dialogState(hwnd) ? dialogState(hwnd)->result : IDCANCEL;
    if (!IsWindow(hwnd)) result = -1;
    // The owner comes back before the dialog goes, so that it takes the focus again.
    if (top && !ownerWasDisabled) EnableWindow(top, TRUE);
    DestroyWindow(hwnd);
    // The focus goes back where it was, or to the owner.
    if (focusBefore && IsWindow(focusBefore) && IsWindowEnabled(focusBefore)) SetFocus(focusBefore);
    else if (top && IsWindow(top) && IsWindowEnabled(top)) SetFocus(top);
    return result;
}

int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE, const char* templateName, HWND owner, DLGPROC proc, LPARAM param) {
    return createDialog(templateName, owner, proc, param, false);
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, owner, proc, 0);
}

BOOL EndDialog(HWND dialog, int16_t result) {
    DialogState* d = dialogState(dialog);
    if (!d) return FALSE;
    d->ended = true;
    d->result = result;
    if (d->modal) {
        ShowWindow(dialog, SW_HIDE);
        PostMessage(0, WM_NULL, 0, 0);  // the modal loop looks again
    } else {
        DestroyWindow(dialog);
    }
    return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogState* d = dialogState(dialog);
    switch (message) {
    case WM_CLOSE:
        // Closing the frame is the Cancel button, when the dialog has one that works.
        if (HWND cancel = GetDlgItem(dialog, IDCANCEL); !cancel || IsWindowEnabled(cancel))
            PostMessage(dialog, WM_COMMAND, IDCANCEL, MAKELONG(cancel, BN_CLICKED));
        return 0;
    case DM_GETDEFID: return d ? MAKELONG(static_cast<WORD>(d->defaultId), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (d) d->defaultId = static_cast<int16_t>(wParam);
        return TRUE;
    case WM_SETFOCUS:
        if (d && d->lastFocus && IsWindow(d->lastFocus)) SetFocus(d->lastFocus);
        return 0;
    case WM_GETFONT: return d ? d->font : 0;
    case WM_NEXTDLGCTL: {
        HWND next = lParam ? static_cast<HWND>(wParam) : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
        if (next) SetFocus(next);
        return 0;
    }
    case WM_INITDIALOG: return TRUE;
    default: return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// Modality belongs to the runtime: a common dialog is shown by the backend, and the
// runtime waits for its answer in its own message loop, so timers, posted messages and
// port notifications keep running while it is open.
#include <algorithm>

#include "dialog_internal.h"

namespace orv {
bool driverAnswers(const ModalRequest& request, ModalAnswer* answer);     // driver/driver.cpp
void driverNote(const ModalRequest& request, const ModalAnswer& answer);  // driver/driver.cpp

namespace {

struct Pending {
    int id;
    bool done;
    ModalAnswer answer;
    bool waiting = false;
    ModalRequest request;
};
std::vector<Pending> pending;
int nextId = 1;

Pending* findPending(int id) {
    for (Pending& p : pending)
        if (p.id == id) return &p;
    return nullptr;
}

bool isInput(UINT message) {
    return (message >= WM_KEYDOWN && message <= 0x0108) || (message >= WM_MOUSEMOVE && message <= 0x0209);
}

ModalAnswer cancelled(const ModalRequest& request) {
    ModalAnswer a;
    if (request.kind == ModalRequest::MessageBox) {
        UINT buttons = request.type & 0x0F;
        a.code = buttons == MB_YESNO ? IDNO : (buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
    }
    return a;
}

}  // namespace

bool inputBlocked(const MSG& msg) {
    if (!isInput(msg.message) || !msg.hwnd) return false;
    for (HWND h = msg.hwnd; h; h = GetParent(h))
        if (!IsWindowEnabled(h)) return true;
    return false;
}

bool modalStep(HWND dialog) {
    MSG msg;
    GetMessage(&msg, 0, 0, 0);
    if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int16_t>(msg.wParam));
        return false;
    }
    if (inputBlocked(msg)) return true;
    if (dialog && IsWindow(dialog) && IsDialogMessage(dialog, &msg)) return true;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

ModalAnswer runModal(const ModalRequest& request) {
    ModalAnswer answer;
    if (driverAnswers(request, &answer)) {
        driverNote(request, answer);
        return answer;
    }
    int id = nextId++;
    pending.push_back(Pending{id, false, {}, false, request});
    HWND top = request.owner;
    while (top && GetParent(top)) top = GetParent(top);
    HWND focusBefore = GetFocus();
    BOOL ownerWasDisabled = top ? EnableWindow(top, FALSE) : FALSE;
    backend().showModal(id, request);
    findPending(id)->waiting = true;
    bool quit = false;
    while (!findPending(id)->done) {
        if (!modalStep(0)) {
            quit = true;
            break;
        }
    }
    if (quit) {
        backend().closeModal(id);
        answer = cancelled(request);
    } else {
        answer = findPending(id)->answer;
    }
    pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const Pending& p) { return p.id == id; }),
                  pending.end());
    if (top && !ownerWasDisabled) EnableWindow(top, TRUE);
    if (focusBefore && IsWindow(focusBefore) && GetFocus() != focusBefore) SetFocus(focusBefore);
    driverNote(request, answer);
    return answer;
}

int innermostModal() {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (it->waiting && !it->done) return it->id;
    return 0;
}

std::optional<ModalRequest> innermostModalRequest() {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (it->waiting && !it->done) return it->request;
    return std::nullopt;
}

void answerModal(int id, const ModalAnswer& answer) {
    backend().closeModal(id);
    modalAnswered(id, answer);
}

void modalAnswered(int requestId, const ModalAnswer& answer) {
    Pending* p = findPending(requestId);
    if (!p || p->done) return;
    p->done = true;
    p->answer = answer;
    // Wakes the waiting loop, which looks at its answer after each message.
    if (p->waiting) PostMessage(0, WM_NULL, 0, 0);
}

}  // namespace orv

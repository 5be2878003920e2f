// Event delivery: to the client's handler when one is set, otherwise as WM_COMMAND
// to the control's parent.
#include "library_internal.h"
#include "orvplat/win.h"

int32_t deliverEvent(HWND control, int16_t code) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    int16_t childId = GetDlgCtrlID(control);
    o->lastEvent = code;
    if (o->eventHandler) return o->eventHandler(control, childId, code);
    return static_cast<int32_t>(SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(childId),
                                            MAKELONG(control, static_cast<WORD>(code))));
}

ORVAPI COMMEVENTPROC SETEVENTHANDLER(HWND control, COMMEVENTPROC handler) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    o->eventHandler = handler;
    return handler;
}

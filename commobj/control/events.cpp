// Event delivery: to the client's handler when one is set, otherwise as WM_COMMAND
// to the control's parent.
#include "../terminal/capture.h"
#include "library_internal.h"
#include "orvplat/win.h"

namespace orvobj {

int32_t deliverEvent(HWND control, int16_t code) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    int16_t childId = GetDlgCtrlID(control);
    o->client.lastEvent = code;
    // The client may look at the capture file: it finds every byte so far there, and
    // what it prints meanwhile goes there at once.
    flushCapture(o);
    flag16 holding = o->capture.captureHolding;
    o->capture.captureHolding = 0;
    int32_t result =
        o->client.eventHandler
            ? o->client.eventHandler(control, childId, code)
            : static_cast<int32_t>(SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(childId),
                                               MAKELONG(control, static_cast<WORD>(code))));
    if ((o = findCommObject(control))) o->capture.captureHolding = holding;
    return result;
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::findCommObject;

ORVAPI COMMEVENTPROC SETEVENTHANDLER(HWND control, COMMEVENTPROC handler) {
    CommObject* o = findCommObject(control);
    if (!o) return nullptr;
    o->client.eventHandler = handler;
    return handler;
}

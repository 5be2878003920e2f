// The pause: a wait of idle steps, so received data, timers and the user's input go
// on while it runs. Pauses nest; nothing refuses them.
#include "../control/library_internal.h"
#include "orvobj10.h"

using orvobj::deadlineAfter, orvobj::deadlinePassed, orvobj::findCommObject, orvobj::idleStep;

ORVAPI void COMPAUSE(HWND control, int32_t ms) {
    DWORD deadline = deadlineAfter(ms);
    if (!findCommObject(control) || deadlinePassed(deadline)) return;
    do idleStep(control);
    while (findCommObject(control) && !deadlinePassed(deadline));
}

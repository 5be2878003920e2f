// The serial port layer's operations that other parts of the library use.
#pragma once
#include "../record/comm_object.h"
#include "orvplat/comm.h"

namespace orvobj {

// The event mask a control keeps on its port: CTS, DSR and carrier changes, break,
// line error, CTS and carrier state, ring trailing edge.
constexpr UINT kLineEventMask = 0x34F8;

// Hands the record's settings to the driver: 0, or 380 when the driver rejects them.
int16_t applyPortState(CommObject* o);
// Arms arrival detection (driver notification or the polling timer): 1 armed, 0 not.
int16_t armNotification(CommObject* o);
// Delivers the events of error bits just obtained from the driver. Callers check
// IsWindow afterwards: a client may destroy the control in its handler.
void reportCommErrors(HWND control, UINT errorBits);
void reportCommErrorsNow(HWND control);
void checkLineEvents(HWND control, int16_t commId);
// The driver's error bits and queue counts; 0 bits and counts while closed.
UINT queryPort(CommObject* o, COMSTAT* stat);

}  // namespace orvobj

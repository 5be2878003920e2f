// Capture writes: the capture file gets what the screen shows, by the capture mode.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

void captureWrite(CommObject* o, const void* bytes, uint16_t count);
// Writes the capture bytes held back while the receive loop runs.
void flushCapture(CommObject* o);
void CaptureVisibleRows(CommObject* o, int16_t n);
// Closes the capture file after the Visible mode's last rows.
void closeCapture(CommObject* o);

}  // namespace orvobj

// The emulations' entry points: the dispatch to the active one (emulation.cpp), the
// character routine (tty.cpp) and the escape-sequence emulations.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

void emulationOutput(HWND control, const uint8_t* bytes, int16_t count);
void TtyOutput(HWND control, const uint8_t* bytes, int16_t count);
void AnsiOutput(HWND control, const uint8_t* bytes, int16_t count);
void Vt52Output(HWND control, const uint8_t* bytes, int16_t count);
void Vt100Output(HWND control, const uint8_t* bytes, int16_t count);

}  // namespace orvobj

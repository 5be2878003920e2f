// One run of the transfer server: start, take the port over, show the progress
// window, run one protocol routine, the end sequence, post the end code.
#pragma once
#include "frame/protocol_table.h"
#include "frame/server_state.h"

namespace orv::xfer {

// Leading blanks and tabs, an optional sign, decimal digits: the control's window.
HWND parseControlHandle(const char* commandLine);

// Chooses the routine; findRoutine unless a test stands one in.
using RoutineChooser = ProtocolRoutine (*)(int16_t protocol, int16_t direction);

// The whole run; the end code posted (5 or 13), or 0 when the command line named no
// control and nothing was posted.
int runServer(ServerState& s, const char* commandLine, RoutineChooser choose = findRoutine);

inline constexpr uint8_t kCancelSequence[21] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x08,
                                                0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x00};

}  // namespace orv::xfer

// The progress window of the transfer server: dialog resource 1, or the compact
// resource 2, showing what the report services set.
#pragma once
#include "frame/server_state.h"

namespace orv::xfer {

// Created hidden, owned by owner; shown unless the dialog type is 0.
bool progressCreate(ServerState& s, int resource, HWND owner);
void progressDestroy(ServerState& s);
void progressCaption(ServerState& s);
void progressItemChanged(ServerState& s, int item);
void progressBarChanged(ServerState& s);
// Filled width of the bar of width w: w * done / total, 0 for a total of 0.
uint32_t progressFill(uint32_t width, uint32_t done, uint32_t total);

}  // namespace orv::xfer

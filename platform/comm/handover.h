// The comm driver's side of lending a port to a program it starts (handover.cpp); the
// driver registers these with the desktop, which carries them over its channel.
#pragma once
#include <cstdint>
#include <vector>

#include "../core/wire.h"

namespace orv::comm {
struct CommPort;
bool lendPort(int16_t id, wire::Writer& out);      // owner: takes the port out of use
bool adoptPort(wire::Reader& in, int fd);          // child: the port under its id
bool givePortBack(int16_t id, wire::Writer& out);  // child: its state, then closed here
void takePortBack(int16_t id, wire::Reader& in);   // owner: in use again, bytes first
void lenderLines(int16_t id, uint8_t lines);       // child: the lender's lines of the port
void endLending(int16_t id);                       // owner: the borrower died
std::vector<int16_t> adoptedPorts();
CommPort* createPortAt(int16_t id);  // comm_api.cpp: an empty record in that slot, or null
int portDescriptor(int16_t id);
}  // namespace orv::comm

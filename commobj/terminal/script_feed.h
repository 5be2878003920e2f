// What the screen shows, fed to a script's look-up.
#pragma once
#include <cstdint>

#include "../record/comm_object.h"

namespace orvobj {

void scriptMatcherFeed(CommObject* o, const uint8_t* bytes, int16_t count);

}  // namespace orvobj

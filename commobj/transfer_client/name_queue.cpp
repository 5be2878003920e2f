// The names queued by DOWNLOAD and UPLOAD: one block of consecutive NUL-terminated
// strings, the newest first. Names the transfer did not use stay for the next one.
#include <cstdlib>
#include <cstring>

#include "transfer_client.h"

namespace orvobj {

bool queueName(CommObject* o, const char* name) {
    size_t length = std::strlen(name);
    size_t oldBytes = static_cast<size_t>(o->transfer.transferQueueBytes);
    if (oldBytes + length + 1 > 0x7FFF) return false;  // the byte size is a 16-bit field
    auto* block = static_cast<char*>(std::malloc(oldBytes + length + 1));
    if (!block) return false;
    std::memcpy(block, name, length + 1);
    if (oldBytes) std::memcpy(block + length + 1, o->transfer.transferQueue, oldBytes);
    std::free(o->transfer.transferQueue);
    o->transfer.transferQueue = block;
    o->transfer.transferQueueCount++;
    o->transfer.transferQueueBytes = static_cast<int16_t>(oldBytes + length + 1);
    return true;
}

const char* firstQueuedName(const CommObject* o) {
    return o->transfer.transferQueueCount > 0 ? o->transfer.transferQueue : "";
}

void dropFirstName(CommObject* o) {
    if (o->transfer.transferQueueCount <= 0) return;
    if (o->transfer.transferQueueCount == 1) {
        freeNameQueue(o);
        return;
    }
    size_t first = std::strlen(o->transfer.transferQueue) + 1;
    size_t rest = static_cast<size_t>(o->transfer.transferQueueBytes) - first;
    std::memmove(o->transfer.transferQueue, o->transfer.transferQueue + first, rest);
    o->transfer.transferQueueCount--;
    o->transfer.transferQueueBytes = static_cast<int16_t>(rest);
}

void freeNameQueue(CommObject* o) {
    std::free(o->transfer.transferQueue);
    o->transfer.transferQueue = nullptr;
    o->transfer.transferQueueCount = 0;
    o->transfer.transferQueueBytes = 0;
}

}  // namespace orvobj

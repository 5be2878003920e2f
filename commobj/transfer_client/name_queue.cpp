// The names queued by DOWNLOAD and UPLOAD: one block of consecutive NUL-terminated
// strings, the newest first. Names the transfer did not use stay for the next one.
#include <cstdlib>
#include <cstring>

#include "transfer_client.h"

bool queueName(CommObject* o, const char* name) {
    size_t length = std::strlen(name);
    size_t oldBytes = static_cast<size_t>(o->transferQueueBytes);
    if (oldBytes + length + 1 > 0x7FFF) return false;  // the byte size is a 16-bit field
    auto* block = static_cast<char*>(std::malloc(oldBytes + length + 1));
    if (!block) return false;
    std::memcpy(block, name, length + 1);
    if (oldBytes) std::memcpy(block + length + 1, o->transferQueue, oldBytes);
    std::free(o->transferQueue);
    o->transferQueue = block;
    o->transferQueueCount++;
    o->transferQueueBytes = static_cast<int16_t>(oldBytes + length + 1);
    return true;
}

const char* firstQueuedName(const CommObject* o) { return o->transferQueueCount > 0 ? o->transferQueue : ""; }

void dropFirstName(CommObject* o) {
    if (o->transferQueueCount <= 0) return;
    if (o->transferQueueCount == 1) {
        freeNameQueue(o);
        return;
    }
    size_t first = std::strlen(o->transferQueue) + 1;
    size_t rest = static_cast<size_t>(o->transferQueueBytes) - first;
    std::memmove(o->transferQueue, o->transferQueue + first, rest);
    o->transferQueueCount--;
    o->transferQueueBytes = static_cast<int16_t>(rest);
}

void freeNameQueue(CommObject* o) {
    std::free(o->transferQueue);
    o->transferQueue = nullptr;
    o->transferQueueCount = 0;
    o->transferQueueBytes = 0;
}

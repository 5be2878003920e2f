#include "record_wire.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "orvplat/win.h"

namespace orv::xfer {

void copyName(char* to, const char* from) {
    size_t n = from ? strnlen(from, kFileNameBuffer - 1) : 0;
    if (n) std::memmove(to, from, n);
    to[n] = 0;
}

void packRecord(const TransferFileRecord& record, uint8_t* out) {
    uint32_t tag = record.tag;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(tag >> (8 * i));
    std::memset(out + 4, 0, 2 * kFileNameBuffer);
    copyName(reinterpret_cast<char*>(out + 4), record.sourceName);
    copyName(reinterpret_cast<char*>(out + 4 + kFileNameBuffer), record.destName);
}

bool unpackRecordNames(const uint8_t* in, size_t size, TransferFileRecord* record) {
    if (size < kRecordWireSize) return false;
    char source[kFileNameBuffer], dest[kFileNameBuffer];
    std::memcpy(source, in + 4, kFileNameBuffer);
    std::memcpy(dest, in + 4 + kFileNameBuffer, kFileNameBuffer);
    source[kFileNameBuffer - 1] = dest[kFileNameBuffer - 1] = 0;
    // One buffer for both names: the destination is what the control left last.
    copyName(record->sourceName, source);
    copyName(record->destName, dest);
    return true;
}

namespace {

constexpr size_t kTextMax = 1024;

struct LocalRecord {
    TransferFileRecord record;
    char source[kFileNameBuffer];
    char dest[kFileNameBuffer];
};

bool pack(WPARAM code, LPARAM lParam, uint8_t* out, size_t* size) {
    if (!lParam) return false;
    if (code == TransferMessage) {
        const char* text = reinterpret_cast<const char*>(lParam);
        size_t n = strnlen(text, std::min(kTextMax, *size - 1));
        std::memcpy(out, text, n);
        out[n] = 0;
        *size = n + 1;
        return true;
    }
    if (code == TransferNextFile && *size >= kRecordWireSize) {
        auto* record = reinterpret_cast<const TransferFileRecord*>(lParam);
        if (!record->sourceName || !record->destName) return false;
        packRecord(*record, out);
        *size = kRecordWireSize;
        return true;
    }
    return false;
}

LPARAM unpack(WPARAM code, const uint8_t* bytes, size_t size, void* storage, size_t room) {
    if (code == TransferNextFile && size >= kRecordWireSize && room >= sizeof(LocalRecord)) {
        auto* local = new (storage) LocalRecord{};
        local->record.tag =
            static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | static_cast<uint32_t>(bytes[3]) << 24;
        local->record.sourceName = local->source;
        local->record.destName = local->dest;
        unpackRecordNames(bytes, size, &local->record);
        return reinterpret_cast<LPARAM>(&local->record);
    }
    size_t n = std::min(size, room - 1);
    std::memcpy(storage, bytes, n);
    static_cast<char*>(storage)[n] = 0;
    return reinterpret_cast<LPARAM>(storage);
}

void writeBack(WPARAM code, LPARAM lParam, const uint8_t* bytes, size_t size) {
    if (code != TransferNextFile) return;  // the control only reads the message text
    auto* record = reinterpret_cast<TransferFileRecord*>(lParam);
    // The same buffer for both names gets the destination last, as in one program.
    unpackRecordNames(bytes, size, record);
}

const MessageCodec kCodec{pack, unpack, writeBack};

}  // namespace

const MessageCodec& transferMessageCodec() { return kCodec; }

UINT registerTransferMessage() {
    UINT number = RegisterWindowMessage(kTransferMessageName);
    if (number) RegisterMessageCodec(number, &kCodec);
    return number;
}

}  // namespace orv::xfer

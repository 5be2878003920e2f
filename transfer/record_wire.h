// How the blocks of "TovTransfer" travel between the control and the server: the text
// of request 8 and the file record of request 9, in a fixed layout (the tag as four
// bytes little-endian, then each name buffer as 129 bytes), never the bytes of the
// struct itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "orvplat/process.h"
#include "transfer_codes.h"

namespace orv::xfer {

inline constexpr size_t kRecordWireSize = 4 + 2 * kFileNameBuffer;

void packRecord(const TransferFileRecord& record, uint8_t* out);  // kRecordWireSize bytes
// Both names from the wire form into the record's buffers (bounded, terminated).
bool unpackRecordNames(const uint8_t* in, size_t size, TransferFileRecord* record);

const MessageCodec& transferMessageCodec();
// Registers "TovTransfer" with its codec; its number.
UINT registerTransferMessage();

}  // namespace orv::xfer

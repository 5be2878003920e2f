// What the comm control and the transfer server share: the request codes of the
// registered message "TovTransfer", the status values, the protocol numbers and the
// file record passed with request 9.
#pragma once
#include <cstdint>

#include "protocol_facts.h"  // the protocol numbers

namespace orv::xfer {

inline constexpr const char* kTransferMessageName = "TovTransfer";
inline constexpr const char* kServerFileName = "ORVXFER.DLL";

// The word parameter of "TovTransfer"; 5 and 13 are posted, every other is sent.
enum Request : uint16_t {
    TransferGetDialogType = 1,
    TransferGetCommId = 2,
    TransferGetDialogParent = 3,
    TransferGetProtocol = 4,
    TransferEnded = 5,
    TransferTotalSize = 6,
    TransferProgress = 7,
    TransferMessage = 8,
    TransferNextFile = 9,
    TransferFileDone = 10,
    TransferGetAbort = 11,
    TransferGetDirection = 12,
    TransferFailed = 13,
    TransferFileFailed = 14,
};

enum Direction : int16_t { directionNone = 0, directionUpload = 1, directionDownload = 2 };

enum Status : int16_t {
    statusFailed = -1,
    statusIdle = 0,
    statusRunning = 1,
    statusFileStarting = 2,
    statusMoving = 4,
    statusFileFailed = 6,
    statusFileDone = 7,
};

inline constexpr uint32_t kFileRecordTag = 0x12340201u;
inline constexpr int kFileNameBuffer = 129;  // each name buffer: 128 characters and the NUL

// Lives in the server; the control reads and writes it while it answers request 9.
struct TransferFileRecord {
    uint32_t tag;
    char* sourceName;  // at least kFileNameBuffer bytes
    char* destName;    // at least kFileNameBuffer bytes (may be sourceName)
};

// Copies at most 128 characters and always terminates: every name buffer of the
// conversation is 129 bytes.
void copyName(char* to, const char* from);

}  // namespace orv::xfer

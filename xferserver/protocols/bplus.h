// CompuServe B+, the terminal's side: the host asks, the terminal answers one Transport
// Parameters exchange and then carries out the host's one transfer request.
#pragma once

#include <cstdint>

#include "xfer_services.h"

namespace orv::xfer {

// The file operations the engine is given, so that it touches no file itself.
struct BPlusFiles {
    void* context = nullptr;
    int (*openRead)(void* context, const char* name) = nullptr;  // handle, or -1
    // Opens an existing file for reading and writing with writes denied to others, or
    // creates it; *existed says which. Handle, or -1.
    int (*createWrite)(void* context, const char* name, bool* existed) = nullptr;
    int (*recreate)(void* context, const char* name) = nullptr;                      // emptied, from the start
    long (*read)(void* context, int handle, uint8_t* buffer, long count) = nullptr;  // -1 error
    long (*write)(void* context, int handle, const uint8_t* data, long count) = nullptr;
    long (*seekEnd)(void* context, int handle) = nullptr;
    long (*size)(void* context, int handle) = nullptr;  // the position stays where it was
    void (*close)(void* context, int handle) = nullptr;
    // A name taken already (a file, a directory, a link, even a dangling one).
    bool (*exists)(void* context, const char* name) = nullptr;
    // Partial downloads this program left: a file is marked as it is when a download
    // of it stops short (the handle closed) and cleared once it is whole; only a file
    // still as marked is resumed unasked.
    bool (*ownPartial)(void* context, const char* name) = nullptr;
    void (*markPartial)(void* context, const char* name) = nullptr;
    void (*clearPartial)(void* context, const char* name) = nullptr;
};

// The side record of a partial download (bplus_partial.cpp).
bool bplusNameExists(const char* name);
bool bplusOwnPartial(const char* name);
void bplusMarkPartial(const char* name);
void bplusClearPartial(const char* name);

// The operating system's files.
const BPlusFiles& systemFiles();

// The routine the frame calls for both directions (the host decides). Returns 0 when
// the request was carried out, 1 when it failed; the frame reports a failure as failed.
int bplusTransfer(const XferServices& services);
int bplusTransfer(const XferServices& services, const BPlusFiles& files);

}  // namespace orv::xfer

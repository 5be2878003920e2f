// Names that arrive from the remote side reach the file system only as a plain file
// name in the directory the transfer writes to (the working directory).
#pragma once
#include <cstddef>

namespace orv::xfer {

// An announced name of up to length bytes into a buffer of size: as it is when it
// fits, else its last path part, shortened in the stem so that the extension stays.
void fitReceivedName(const char* name, size_t length, char* out, size_t size);
// The last path part of name without control characters, shortened as above to fit;
// "" when nothing plain is left (empty, ".", "..").
void plainFileName(const char* name, char* out, size_t size);
// name itself when nothing by that name exists (not even a dangling link), otherwise
// the first free "stem-N.ext" (N from 1); false when none of 999 is free.
bool freshFileName(const char* name, char* out, size_t size);
bool nameExists(const char* name);

}  // namespace orv::xfer

// Names the caller types for files of the board's file directory. Only a plain name
// of an existing regular file (no directory parts, no "..", no leading dot or dash, no
// control or shell characters, not a link) is taken: what the caller types must
// never reach another file or become an option of the transfer program.
#pragma once
#include <string>
#include <vector>

namespace orvbbs {

constexpr size_t kMaxFileName = 64;

bool plainFileName(const std::string& name);
// The regular files of the directory with plain names, sorted.
std::vector<std::string> listFiles(const std::string& dir);
// An existing regular file of the directory (lstat: a link is not one).
bool isBoardFile(const std::string& dir, const std::string& name);

}  // namespace orvbbs

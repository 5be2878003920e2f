// The board a caller sees: banner, login, menu, the message of the day, the file
// list and the transfers.
#pragma once
#include <string>

namespace orvbbs {

struct BoardConfig {
    std::string user;
    std::string password;
    std::string filesDir = ".";
    int loginLimitMs = 2 * 60 * 1000;  // for the whole login, however much is typed
};

// Serves one caller on the connected socket until they leave or hang up.
void runBoard(int fd, const BoardConfig& config);

}  // namespace orvbbs

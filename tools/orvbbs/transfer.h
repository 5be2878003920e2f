// The board's transfer commands: a peer program (sz, rz, sx, rx, sb, rb, gkermit)
// runs on a socketpair, without a shell, and its raw stream is relayed to the caller
// through telnet, so IAC bytes of the protocol are escaped both ways. Uploads land in
// a fresh directory first; only plain names that do not exist yet move into the
// file directory.
#pragma once
#include <string>
#include <vector>

#include "telnet_link.h"

namespace orvbbs {

struct TransferProgram {
    char key;  // the menu key
    const char* title;
    std::vector<std::string> argv;  // the program and its options, before the file name
    bool download;                  // the board sends
    bool needsName;                 // the file name is given on the command line
};

const std::vector<TransferProgram>& transferPrograms();
// Runs the program; returns its exit status (-1 when it could not be started). For
// uploads, *received lists the files that were kept.
int runTransfer(Link& link, const std::string& filesDir, const TransferProgram& program, const std::string& name,
                std::vector<std::string>* received);

}  // namespace orvbbs

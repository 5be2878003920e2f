// ORVXFER: started by the comm control for one transfer, with the control's window
// handle as its command line.
#include <signal.h>

#include <string>

#include "transfer_codes.h"

#include "frame/frame.h"

int main(int argc, char** argv) {
    // A file-size limit makes a write fail (a disk write error the protocol reports)
    // instead of killing the server in the middle of the transfer.
    signal(SIGXFSZ, SIG_IGN);
    std::string line;
    for (int i = 1; i < argc; ++i) line += std::string(i > 1 ? " " : "") + argv[i];
    orv::xfer::ServerState state;
    return orv::xfer::runServer(state, line.c_str()) == orv::xfer::TransferEnded ? 0 : 1;
}

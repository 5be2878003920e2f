// A B+ host for tests: the remote side of a B Plus session as the published protocol
// describes it, run as a routine on one end of the in-process line (xfer_line.h). Its
// framing, quoting and checks are written here on their own, not borrowed from the
// engine under test.
//
// Sequence numbers as the protocol document gives them: one value for both directions,
// moved by every packet sent or accepted; the host's "+" carries 1, the terminal's "+"
// 2, the request 3.
//
// A session: the host offers its Transport Parameters ("+"), takes the terminal's, then
// makes one request: a download (the host sends `file`, optionally "TI" first, and
// answers a resume request "Tr" by going on from there or refusing with "Tf") or an
// upload (the host receives into `received`). Faults to inject: a NAK in place of one
// acknowledgement, an ENQ in the middle of the data, a failure packet in place of data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocols/xfer_services.h"

namespace orvtest {

struct BPlusHost {
    enum class Request { Download, Upload, ParametersOnly, Bad };
    Request request = Request::Download;
    std::string fileName = "FILE.BIN";
    char transferType = 'B';  // 'A' or 'B' (and others, to test refusal)
    std::string file;         // what a download sends
    bool offerParameters = true;
    uint8_t blocks = 4;  // block size in units of 128
    uint8_t window = 2;
    bool crc = true;
    uint8_t downloadResume = 2;
    bool acceptResume = true;
    bool sendFileInformation = true;
    int nakAt = -1;   // answer the terminal's packet number nakAt with NAK
    int enqAt = -1;   // send ENQ before data packet number enqAt
    int failAt = -1;  // send a failure packet in place of data packet failAt
    // Silence this long makes the host send its waiting packets again (or NAK, receiving).
    int readMs = 10000;
    int startSequence = 0;  // the value before the host's first packet

    // Results.
    std::string received;               // what an upload brought
    std::string resumeRequest;          // the "Tr" packet's data, when one came
    size_t resumedAt = 0;               // where an accepted resume went on from
    std::vector<std::string> failures;  // failure packets from the terminal
    bool completed = false;             // "TC" sent and acknowledged, or received
    int naksSent = 0, enqsAnswered = 0, resends = 0;
    int outOfSequence = 0;  // terminal packets whose number was not the next one

    int operator()(const orv::xfer::XferServices& s);
};

}  // namespace orvtest

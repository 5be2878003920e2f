// The transfer server's state: one transfer per run, so one record for the program.
#pragma once
#include <cstdint>
#include <string>

#include "frame/port_services.h"
#include "orvplat/comm.h"
#include "protocols/xfer_services.h"

namespace orv::xfer {

constexpr uint32_t kProgressUnknown = kUnknownSize;
constexpr int kItemFirst = 101, kItemLast = 105;  // bytes done, total, message, elapsed, block size

struct ServerState {
    HWND controlWindow = 0;
    UINT messageNumber = 0;
    int16_t protocol = 0;
    int16_t commId = 0;
    DCB savedSettings{};
    bool settingsSaved = false;
    uint16_t portSpeed = 9600;
    int16_t dialogType = 0;
    HWND progressWindow = 0;
    HWND progressOwner = 0;
    int16_t direction = 0;
    uint32_t totalSize = kProgressUnknown;
    uint32_t bytesDone = 0;
    uint32_t startTime = 0;
    std::string items[kItemLast - kItemFirst + 1];  // what items 101..105 show
    std::string caption;
    PortLink link;          // behind the line services; its cancelFlag is the server's cancel flag
    XferServices services;  // line.context: &link; reports.context: this record
    bool testMode = false;
};

// The record behind the reports' context.
inline ServerState& serverOf(void* context) { return *static_cast<ServerState*>(context); }

// A request of "TovTransfer" to the control: its answer (0 in test mode, where no
// control answers).
LRESULT request(ServerState& s, uint16_t code, LPARAM arg);
// A report whose answer (always 0) is not needed: the control runs it in order with the
// requests, while the server goes on moving data.
void report(ServerState& s, uint16_t code, LPARAM arg);

// The report services (report_services.cpp), over s.
void fillReportServices(ServerState& s);
void setItem(ServerState& s, int item, const std::string& text);

}  // namespace orv::xfer

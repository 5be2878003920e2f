#include "frame/frame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "frame/progress_window.h"
#include "orvplat/win.h"
#include "record_wire.h"
#include "protocol_facts.h"
#include "transfer_codes.h"

namespace orv::xfer {
namespace {

constexpr const char* kCaption = "File Transfer";

uint16_t speedOf(const DCB& dcb) {
    static const struct {
        UINT code;
        uint16_t bps;
    } kCodes[] = {{CBR_110, 110},     {CBR_300, 300},      {CBR_600, 600},     {CBR_1200, 1200},   {CBR_2400, 2400},
                  {CBR_4800, 4800},   {CBR_9600, 9600},    {CBR_14400, 14400}, {CBR_19200, 19200}, {CBR_38400, 38400},
                  {CBR_56000, 56000}, {CBR_128000, 65535}, {CBR_256000, 65535}};
    for (const auto& c : kCodes)
        if (dcb.BaudRate == c.code) return c.bps;
    return static_cast<uint16_t>(dcb.BaudRate);
}

void openTestPort(ServerState& s) {
    s.commId = OpenComm("COM1:", 4096, 4096);
    DCB dcb;
    if (s.commId >= 0 && BuildCommDCB("COM1:9600,n,8,1", &dcb) == 0) {
        dcb.Id = static_cast<BYTE>(s.commId);
        SetCommState(&dcb);
    }
    s.portSpeed = 9600;
}

// The port as the protocols want it: 8 data bits without parity unless the protocol
// copes with 7 (Kermit, B+), and never software flow control, which would swallow protocol bytes.
void takePortOver(ServerState& s) {
    DCB dcb;
    bool ok = GetCommState(s.commId, &dcb) == 0;
    if (ok) {
        s.savedSettings = dcb;
        s.settingsSaved = true;
        if (!s.testMode) s.portSpeed = speedOf(dcb);
        const ProtocolFacts* facts = protocolFacts(s.protocol);
        if (!facts || !facts->copesWith7Bits) {
            dcb.ByteSize = 8;
            dcb.Parity = NOPARITY;
            dcb.fParity = 0;
        }
        dcb.fOutX = 0;
        dcb.fInX = 0;
        ok = SetCommState(&dcb) == 0;
    }
    if (!ok) MessageBox(0, "Port is not open.", kCaption, MB_ICONHAND);
}

void createProgressWindow(ServerState& s) {
    s.dialogType = static_cast<int16_t>(request(s, TransferGetDialogType, 0));
    HWND owner = static_cast<HWND>(LOWORD(request(s, TransferGetDialogParent, 0)));
    s.progressOwner = owner;
    if (s.dialogType == 2) {
        progressCreate(s, 2, owner);
        if (owner) EnableWindow(owner, FALSE);
    } else {
        progressCreate(s, 1, owner);
    }
}

int runProtocol(ServerState& s, RoutineChooser choose) {
    s.direction = static_cast<int16_t>(request(s, TransferGetDirection, 0));
    if (s.direction != directionUpload && s.direction != directionDownload) return 1;  // nothing ran
    ProtocolRoutine routine = choose ? choose(s.protocol, s.direction) : nullptr;
    if (!routine) {
        s.services.reports.message(s.services.reports.context, "No such protocol.");
        return 1;
    }
    return routine(s.services);
}

constexpr uint16_t kSilenceMs = 2000;       // what ends the discarding after a cancel
constexpr uint32_t kDiscardLimitMs = 2000;  // a sender that streams on is not waited out

// Stops the remote side, then throws away what still comes until 2 s of silence, but
// for no longer than kDiscardLimitMs in all: one click on Cancel ends the transfer
// within about two seconds even while the far side streams on what it had queued.
void cancelSequence(ServerState& s) {
    s.services.reports.message(s.services.reports.context, "Transfer cancelled");
    portFlushTransmit(s.link);
    for (uint8_t b : kCancelSequence) portSendByte(s.link, b);
    portDrain(s.link);
    uint32_t start = GetTickCount();
    uint8_t discarded[512];
    for (;;) {
        uint32_t spent = GetTickCount() - start;
        if (spent >= kDiscardLimitMs) break;
        uint16_t wait = static_cast<uint16_t>(std::min<uint32_t>(kSilenceMs, kDiscardLimitMs - spent));
        if (portReadBytes(s.link, discarded, sizeof discarded, wait) <= 0) break;
    }
    portFlushReceive(s.link);
}

int endSequence(ServerState& s, int result) {
    if (s.dialogType == 2) {
        HWND owner = static_cast<HWND>(LOWORD(request(s, TransferGetDialogParent, 0)));
        if (owner) EnableWindow(owner, TRUE);
    }
    bool cancelled = s.link.cancelFlag != 0;
    if (cancelled) {
        s.link.cancelFlag = 0;
        cancelSequence(s);
    }
    s.link.cleanupStage = 1;
    portDrain(s.link);
    if (s.settingsSaved) SetCommState(&s.savedSettings);
    portPump(s.link);
    progressDestroy(s);
    disarmPortWaits(s.link);
    int code = result == 0 && !cancelled ? TransferEnded : TransferFailed;
    if (s.testMode) {
        CloseComm(s.commId);
    } else {
        // The port goes back, with what was read ahead, before the control hears the end.
        ReturnCommPort(s.commId);
        PostMessage(s.controlWindow, s.messageNumber, static_cast<WPARAM>(code), 0);
    }
    return code;
}

}  // namespace

HWND parseControlHandle(const char* line) {
    if (!line) return 0;
    while (*line == ' ' || *line == '\t') ++line;
    bool negative = *line == '-';
    if (*line == '+' || *line == '-') ++line;
    unsigned long value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*line)); ++line)
        value = value * 10 + static_cast<unsigned>(*line - '0');
    if (negative) value = 0 - value;
    return static_cast<HWND>(value);
}

int runServer(ServerState& s, const char* commandLine, RoutineChooser choose) {
    s.controlWindow = parseControlHandle(commandLine);
    if (s.controlWindow == 0) {
        MessageBox(0, "This program should only be run\nby Orvane Objects.", kCaption, MB_ICONHAND);
        return 0;
    }
    s.messageNumber = registerTransferMessage();
    s.testMode = s.controlWindow == 1;
    s.protocol = static_cast<int16_t>(request(s, TransferGetProtocol, 0));
    if (s.testMode) openTestPort(s);
    else s.commId = static_cast<int16_t>(request(s, TransferGetCommId, 0));
    takePortOver(s);
    s.link.commId = s.commId;
    s.link.cancelFlag = 0;
    s.link.cleanupStage = 0;
    s.link.hadCarrier = false;
    // The client's ABORTTRANSFER stops the transfer as the progress window's Cancel does.
    s.link.abortAsked = [](void* server) {
        return request(*static_cast<ServerState*>(server), TransferGetAbort, 0) != 0;
    };
    s.link.abortContext = &s;
    s.link.abortLookedAt = GetTickCount();
    portLineGone(s.link);  // a line that has carrier now hangs up when it loses it
    fillPortServices(s.services.line, s.link);
    fillReportServices(s);
    s.services.line.portSpeed = s.portSpeed;
    createProgressWindow(s);
    armPortWaits(s.link);
    int result = runProtocol(s, choose);
    if (result != 0 && portLineGone(s.link)) s.services.reports.message(s.services.reports.context, "Line hung up");
    return endSequence(s, result);
}

}  // namespace orv::xfer

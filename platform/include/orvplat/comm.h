// The comm driver: serial ports under the classic names. COMn resolves through the
// port map (ORVANE_COMn, then the user's ports file, then the defaults) to a serial
// device or another port kind; every open port is one descriptor the driver owns.
#pragma once
#include <string>

#include "orvplat/types.h"

// OpenComm failures
constexpr int16_t IE_BADID = -1;
constexpr int16_t IE_OPEN = -2;
constexpr int16_t IE_NOPEN = -3;
constexpr int16_t IE_MEMORY = -4;
constexpr int16_t IE_DEFAULT = -5;
constexpr int16_t IE_HARDWARE = -10;
constexpr int16_t IE_BYTESIZE = -11;
constexpr int16_t IE_BAUDRATE = -12;

// Parity and stop bits
constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

// The driver's rate codes: 0xFF10 stands for 110 baud ... 0xFF27 for 256000.
constexpr UINT CBR_110 = 0xFF10, CBR_300 = 0xFF11, CBR_600 = 0xFF12, CBR_1200 = 0xFF13, CBR_2400 = 0xFF14,
               CBR_4800 = 0xFF15, CBR_9600 = 0xFF16, CBR_14400 = 0xFF17, CBR_19200 = 0xFF18, CBR_38400 = 0xFF1B,
               CBR_56000 = 0xFF1F, CBR_128000 = 0xFF23, CBR_256000 = 0xFF27;

// The device control block.
struct DCB {
    BYTE Id;
    UINT BaudRate;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    UINT RlsTimeout;
    UINT CtsTimeout;
    UINT DsrTimeout;
    UINT fBinary : 1;
    UINT fRtsDisable : 1;
    UINT fParity : 1;
    UINT fOutxCtsFlow : 1;
    UINT fOutxDsrFlow : 1;
    UINT fDummy : 2;
    UINT fDtrDisable : 1;
    UINT fOutX : 1;
    UINT fInX : 1;
    UINT fPeChar : 1;
    UINT fNull : 1;
    UINT fChEvt : 1;
    UINT fDtrflow : 1;
    UINT fRtsflow : 1;
    UINT fDummy2 : 1;
    char XonChar;
    char XoffChar;
    UINT XonLim;
    UINT XoffLim;
    char PeChar;
    char EofChar;
    char EvtChar;
    UINT TxDelay;
};

struct COMSTAT {
    BYTE status;
    UINT cbInQue;
    UINT cbOutQue;
};

// GetCommError bits
constexpr UINT CE_RXOVER = 0x0001, CE_OVERRUN = 0x0002, CE_RXPARITY = 0x0004, CE_FRAME = 0x0008, CE_BREAK = 0x0010,
               CE_CTSTO = 0x0020, CE_DSRTO = 0x0040, CE_RLSDTO = 0x0080, CE_TXFULL = 0x0100, CE_MODE = 0x8000;

// Event bits
constexpr UINT EV_RXCHAR = 0x0001, EV_RXFLAG = 0x0002, EV_TXEMPTY = 0x0004, EV_CTS = 0x0008, EV_DSR = 0x0010,
               EV_RLSD = 0x0020, EV_BREAK = 0x0040, EV_ERR = 0x0080, EV_RING = 0x0100, EV_PERR = 0x0200,
               EV_CTSS = 0x0400, EV_DSRS = 0x0800, EV_RLSDS = 0x1000, EV_RINGTE = 0x2000;

// What SetCommEventMask gives access to: the driver's event word, and beside it the
// driver's copy of the modem status lines (0x10 CTS, 0x20 DSR, 0x40 ring, 0x80 carrier).
struct CommEventWord {
    UINT events;
    BYTE modemStatus;
};
constexpr BYTE MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RING = 0x40, MSR_RLSD = 0x80;

// EscapeCommFunction
// (Prefixed: the control library exports SETDTR and SETRTS under the bare names.)
constexpr int16_t ECF_SETXOFF = 1, ECF_SETXON = 2, ECF_SETRTS = 3, ECF_CLRRTS = 4, ECF_SETDTR = 5, ECF_CLRDTR = 6,
                  ECF_RESETDEV = 7;

// WM_COMMNOTIFY bits (low word of the long parameter)
constexpr UINT CN_RECEIVE = 0x0001, CN_TRANSMIT = 0x0002, CN_EVENT = 0x0004;

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue);
int16_t CloseComm(int16_t id);
int16_t BuildCommDCB(const char* definition, DCB* dcb);
int16_t GetCommState(int16_t id, DCB* dcb);
int16_t SetCommState(const DCB* dcb);
int16_t GetCommError(int16_t id, COMSTAT* stat);
int16_t ReadComm(int16_t id, void* buffer, int16_t count);
int16_t WriteComm(int16_t id, const void* buffer, int16_t count);  // negative count written on error
int16_t FlushComm(int16_t id, int16_t queue);                      // 0 transmit, 1 receive
LONG EscapeCommFunction(int16_t id, int16_t function);
int16_t SetCommBreak(int16_t id);
int16_t ClearCommBreak(int16_t id);
CommEventWord* SetCommEventMask(int16_t id, UINT mask);
UINT GetCommEventMask(int16_t id, int16_t mask);
BOOL EnableCommNotification(int16_t id, HWND hwnd, int16_t inTrigger, int16_t outTrigger);

// The driver reads ahead of its reader (whole blocks are much cheaper than the small
// reads of the receive loop). Before the port's descriptor passes to another owner,
// take those bytes out with ReleaseCommQueue and hand them over with it; returns how
// many were copied (the rest stay queued).
int16_t ReleaseCommQueue(int16_t id, void* buffer, int16_t size);

// Whether the port's device reported that its far side went away (a program port's
// program ended, a device or pty that hung up, a connection closed). Its lines then read
// off; what it delivered before stays readable.
BOOL CommHungUp(int16_t id);

// A reader that polls the port by its window's timer: when input arrives, the timer
// is due at once instead of at the end of its interval (once until the next
// ReadComm). hwnd 0 stops it. Only the timing of the timer's message changes.
BOOL WakeTimerOnCommInput(int16_t id, HWND hwnd, UINT timerId);

// Why the last OpenComm failed, as "DEVICE: reason", for telling the user.
const char* CommOpenErrorText();

// The rate a serial port's description sets for its line (`COM2=/dev/ttyUSB0
// speed=115200`), which holds whatever rate the device state asks for; 0 when it sets
// none.
DWORD GetCommLineSpeed(const char* name);

// What COMn stands for on this machine, in a few words for a port list: "virtual
// modem", a device path (with "not present" when it does not exist), "program NAME
// ARGS", "host HOST:PORT", "telnet HOST:PORT", or why the ports file cannot be used.
// Reads the port map only; copies at most size - 1 characters and returns how many.
int16_t DescribeCommPort(int16_t n, char* buffer, int16_t size);

// The terminal a port serves. Its size reaches the far side of the kinds that carry
// one (a program's pty, with SIGWINCH; telnet's window size); other kinds take it and
// do nothing. SetCommTerminalSize: 0, or -1 for no such port or a size out of range.
int16_t SetCommTerminalSize(int16_t id, int16_t rows, int16_t columns);
// For the next OpenComm only: the terminal's size, and the TERM a program port's
// program gets unless the port line names one (null: "ansi").
void SetCommOpenTerminal(const char* type, int16_t rows, int16_t columns);

namespace orv {
// The port map. portSpec gives what COMn stands for: an override set in this process,
// then ORVANE_COMn, then the "COMn=SPEC" lines of ~/.config/orvane/ports, then
// the defaults: COM1 the virtual modem, COM2 /dev/ttyUSB0, COM3 /dev/ttyS0, COM4
// /dev/ttyS1, beyond them /dev/ttyS(n-1). setPortSpec(n, nullptr) removes an override.
// A ports file that is not a regular file of at most 64 KiB, or cannot be read, is not
// used: the port description is empty and *problem (when given) says why, as "PATH: reason".
std::string portSpec(int16_t n, std::string* problem = nullptr);
// A port description in words (see DescribeCommPort).
std::string describePortSpec(const std::string& spec);
void setPortSpec(int16_t n, const char* spec);
}  // namespace orv

// The device control block onto the kernel's termios. Rates the kernel has no
// constant for (14400, 128000, 256000, odd literal rates) go through BOTHER. This file
// speaks the kernel's termios2 directly, so it cannot include <termios.h>.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include "comm_port.h"

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace orv::comm {
namespace {

struct RateCode {
    UINT code;
    uint32_t rate;
};
// The driver's rate codes. 0xFF1F is named for 56000 but the settings text that
// selects it is "57600", so it runs the line at 57600.
constexpr RateCode kRateCodes[] = {
    {CBR_110, 110},     {CBR_300, 300},       {CBR_600, 600},       {CBR_1200, 1200},   {CBR_2400, 2400},
    {CBR_4800, 4800},   {CBR_9600, 9600},     {CBR_14400, 14400},   {CBR_19200, 19200}, {CBR_38400, 38400},
    {CBR_56000, 57600}, {CBR_128000, 128000}, {CBR_256000, 256000},
};

struct KernelRate {
    uint32_t rate;
    tcflag_t constant;
};
constexpr KernelRate kKernelRates[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

// 0 for a rate the driver refuses.
uint32_t lineRate(UINT baud) {
    if (baud >= 0xFF10) {
        for (const RateCode& r : kRateCodes)
            if (r.code == baud) return r.rate;
        return 0;
    }
    return baud >= 50 ? baud : 0;
}

tcflag_t sizeFlag(BYTE bits) {
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t parityFlags(BYTE parity) {
    switch (parity) {
    case ODDPARITY: return PARENB | PARODD;
    case EVENPARITY: return PARENB;
    case MARKPARITY: return PARENB | PARODD | CMSPAR;
    case SPACEPARITY: return PARENB | CMSPAR;
    default: return 0;
    }
}

void setRate(termios2& t, uint32_t rate) {
    t.c_cflag &= ~CBAUD;
    tcflag_t constant = BOTHER;
    for (const KernelRate& k : kKernelRates)
        if (k.rate == rate) constant = k.constant;
    t.c_cflag |= constant;
    t.c_ispeed = rate;
    t.c_ospeed = rate;
}

// The line settings of the block (rate, data bits, parity, stop bits, flow control)
// on top of whatever modes the terminal is in.
void setLineSettings(termios2& t, const DCB& dcb, uint32_t lineSpeed = 0) {
    t.c_iflag &= ~(IXON | IXOFF);
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cflag = CREAD | CLOCAL | sizeFlag(dcb.ByteSize) | parityFlags(dcb.Parity);
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;  // with 5 data bits the UART makes it 1.5
    if (dcb.fOutxCtsFlow) t.c_cflag |= CRTSCTS;
    setRate(t, lineSpeed ? lineSpeed : lineRate(dcb.BaudRate));
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
}

}  // namespace

int16_t checkDcb(const DCB& dcb) {
    if (lineRate(dcb.BaudRate) == 0) return IE_BAUDRATE;
    // Like the classic drivers, 4 data bits are refused, as is anything outside 5..8.
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return IE_BYTESIZE;
    if (dcb.Parity > SPACEPARITY || dcb.StopBits > TWOSTOPBITS) return IE_DEFAULT;
    return 0;
}

// Raw bytes both ways; the line settings of the block; flow control by the kernel.
// Breaks are counted by the device, not put into the stream. With parity replacement
// the kernel marks bad bytes (0xFF 0x00 byte) and the driver replaces them.
int16_t applyTermios(int fd, const DCB& dcb, uint32_t lineSpeed) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return IE_HARDWARE;
    t.c_iflag = IGNBRK;
    if (dcb.fParity && dcb.fPeChar) t.c_iflag |= INPCK | PARMRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    setLineSettings(t, dcb, lineSpeed);
    if (ioctl(fd, TCSETS2, &t) != 0) return IE_HARDWARE;
    return 0;
}

// A program's terminal keeps its modes (a fresh pty's cooked ones, or the raw mode a
// transfer program chose); only the line settings change.
int16_t applyLineSettings(int fd, const DCB& dcb) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return IE_HARDWARE;
    setLineSettings(t, dcb);
    if (ioctl(fd, TCSETS2, &t) != 0) return IE_HARDWARE;
    return 0;
}

DCB defaultDcb(int16_t id) {
    DCB d{};
    d.Id = static_cast<BYTE>(id);
    d.BaudRate = CBR_9600;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = 1;
    d.fRtsflow = 0;
    d.XonChar = 0x11;
    d.XoffChar = 0x13;
    d.XonLim = 512;
    d.XoffLim = 512;
    d.EofChar = 0x1A;
    return d;
}

}  // namespace orv::comm

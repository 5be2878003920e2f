// The instance record of one comm control, and the few items the library shares
// between all controls of all its clients.
#pragma once
#include <cstdint>

#include "orvobj10.h"

namespace orvobj {

using flag16 = int16_t;  // a 16-bit flag: 0 false, anything else true
struct XtermState;       // emulation 5's parser and state (terminal/xterm.cpp)

// Event codes delivered to the client.
enum EventCode : int16_t {
    evSend = 1,
    evReceive = 2,
    evCts = 3,
    evDsr = 4,
    evCarrier = 5,
    evRing = 6,
    evTransfer = 100,
    // The line showed a ZMODEM receiver's start (the far side's rz asks for files):
    // the client may offer an upload.
    evZmodemReceiver = 101,
    errBreak = 1001,
    errCtsTimeout = 1002,
    errDsrTimeout = 1003,
    errFraming = 1004,
    errOverrun = 1006,
    errCarrierTimeout = 1007,
    errRxOverflow = 1008,
    errParity = 1009,
    errTxFull = 1010,
};

enum Emulation : int16_t { emNone = 0, emTty = 1, emAnsi = 2, emVt52 = 3, emVt100 = 4 };
constexpr int16_t kXtermEmulation = 5;  // libvterm's parser and state (terminal/xterm.h)
enum CaptureMode : int16_t { captureStandard = 0, captureBinary = 1, captureVisible = 2 };
// What the control does by itself: received data is shown, and with keys too, typed
// keys are sent.
enum AutoProcess : int16_t { autoProcessNone = 0, autoProcessReceived = 1, autoProcessReceivedAndKeys = 3 };
inline bool processesReceived(int16_t mode) {
    return mode == autoProcessReceived || mode == autoProcessReceivedAndKeys;
}
// Where a view position is shown: the window's own bar (horizontal 0, vertical 1) or
// a separate scroll-bar control.
enum ScrollBarKind : int16_t { scrollBarOwnHorizontal = 0, scrollBarOwnVertical = 1, scrollBarControl = 2 };
// The result of a setter given a value it cannot take, or a port state the driver
// rejected.
constexpr int16_t kInvalidPropertyValue = 380;

constexpr int kEscapeBufferSize = 20;
constexpr int kModemOptionsSize = 202;
constexpr int kFileNameSize = 129;

// The record of one control, in sub-records by the code that owns their fields. Every
// field not listed with a default is zero at creation (the record is allocated
// zero-filled).

// The line: its settings, timeouts, handshaking, buffers and thresholds, and the data
// path's settings, event latches and receive continuation (control/).
struct PortState {
    int16_t commId;
    int16_t portNumber;
    flag16 portOpen;
    uint16_t baudRate;
    int16_t parity;
    int16_t dataBits;
    int16_t stopBits;
    int16_t handshaking;
    flag16 dtrEnable;
    flag16 rtsEnable;
    int32_t cdTimeout;
    int32_t ctsTimeout;
    int32_t dsrTimeout;
    int16_t inBufferSize;
    int16_t outBufferSize;
    int32_t driverInputTimeout;
    flag16 nullDiscard;
    int16_t parityReplace;
    int32_t pollInterval;
    int16_t timerId;
    int16_t notification;
    int16_t rThreshold;
    int16_t sThreshold;
    flag16 receiveLatched;
    flag16 sendLatched;
    // The receive path left bytes queued and its continuation is on the way (a
    // message or the timer); the driver's receive notifications wait for it meanwhile.
    // receiveTurns counts the continuations sent as messages in a row.
    flag16 receiveContinues;
    int16_t receiveTurns;
    int16_t autoProcess;
    flag16 echo;
    flag16 inputEcho;
};

// The screen's cells, the cursor and the scroll-back ring (terminal/).
struct ScreenState {
    int16_t columns;
    int16_t rows;
    int16_t cursorColumn;
    int16_t cursorRow;
    int16_t savedCursorColumn;
    int16_t savedCursorRow;
    int16_t color;         // the attribute new and erased cells take
    uint8_t* screenChars;  // owned: rows x columns
    uint8_t* screenAttrs;
    uint8_t* scrollChars;  // owned: scrollRows x columns, kept as a ring (see scrollHead)
    uint8_t* scrollAttrs;
    int16_t scrollRows;
    // Slot of the oldest scroll-back line in the ring: line index i (0 oldest) is
    // stored at slot (scrollHead + i) mod scrollRows.
    int16_t scrollHead;
    // The cursor row holds cells not drawn since they changed. Only the cursor row
    // can: text, erases of the line and backspace change it, and a line feed draws
    // the row it leaves.
    flag16 cursorRowUndrawn;
};

// How the screen is shown in the window: the font and cell size, the rows and columns
// that fit, the scrolled view and its scroll bars, the focus (terminal/ drawing).
struct ViewState {
    HFONT font;
    int16_t charWidth;
    int16_t charHeight;
    int16_t fullRows;
    int16_t partRows;
    int16_t fullColumns;
    int16_t partColumns;
    int16_t topLine;
    int16_t leftColumn;
    flag16 autoScroll;
    int16_t autoSize;
    int32_t savedWidth;
    int32_t savedHeight;
    flag16 hasFocus;
    int16_t colorFilter;
    int16_t vScrollKind;
    int16_t hScrollKind;
    HWND vScrollWindow;
    HWND hScrollWindow;
};

// The mouse selection (terminal/selection.cpp).
struct SelectionState {
    int16_t selStartRow;
    int16_t selStartColumn;
    int16_t selEndRow;
    int16_t selEndColumn;
    int16_t anchorRow;
    int16_t anchorColumn;
    flag16 mouseDown;
};

// The capture file and the bytes held for it (terminal/capture.cpp).
struct CaptureState {
    int16_t captureMode;
    HFILE captureFile;
    // Capture bytes not yet written. A flood would otherwise cost a write per chunk;
    // they are held only while the receive loop runs and reach the file before it
    // returns, before an event goes to the client and before the file closes.
    flag16 captureHolding;
    uint16_t captureHeld;
    uint8_t captureHold[16384];
};

// The control's side of a file transfer, and the download the ZMODEM start begins
// (transfer_client/, terminal/zmodem_detect.cpp).
struct TransferState {
    int32_t transferTotalSize;
    int32_t transferBytesDone;
    char* transferQueue;  // owned
    int16_t transferQueueCount;
    int16_t transferQueueBytes;
    int16_t transferDirection;
    int16_t transferProtocol;
    int16_t transferDialogType;
    int16_t transferStatus;
    flag16 abortRequest;
    HWND focusAtStart;
    char sourceFileName[kFileNameSize];
    char destFileName[kFileNameSize];
    char transferLastMessage[kFileNameSize];
    // The running transfer server's program number: when that program ends without
    // an end code, the transfer ends as failed.
    UINT transferServer;
    flag16 autoZmodem;
    // Set while a download started by the ZMODEM start runs: the protocol and progress
    // window kind the client had chosen, given back when it ends.
    flag16 automaticDownload;
    int16_t protocolBeforeAutomatic;
    int16_t dialogTypeBeforeAutomatic;
};

// Dialling, look-ups and script waits, and the modem definition (modem/).
struct ModemState {
    flag16 redialBusy;
    int32_t dialTimeout;
    int16_t dialMode;
    char modemOptions[kModemOptionsSize];
    char lookupText[256];
    int32_t lookupTimeout;
    char scriptLookup[50];
    flag16 scriptFound;
    flag16 scriptBusy;
    int16_t waitDepth;
};

// The emulations' own state (terminal/).
struct TerminalState {
    int16_t emulation;
    uint8_t escapeBuffer[kEscapeBufferSize];
    int16_t escapeLength;
    uint8_t translationTable[256];
    flag16 shiftOut;
    int16_t backspace;
    // Owned: emulation 5's terminal state, made when that emulation first reads.
    XtermState* xterm;
};

// What the client hooked in or set for itself.
struct ClientState {
    COMMEVENTPROC eventHandler;
    COMMIDLEPROC idleProc;
    int16_t lastEvent;
    HWND dialogParent;
    flag16 beepOn;
    const char* downloadDir;  // borrowed: the client keeps these texts alive
    const char* currentDir;
    const char* uploadDir;
    const char* scriptDir;
};

struct CommObject {
    HWND window;  // the control window this record belongs to
    PortState port;
    ScreenState screen;
    ViewState view;
    SelectionState selection;
    CaptureState capture;
    TransferState transfer;
    ModemState modem;
    TerminalState terminal;
    ClientState client;
};

// Shared by every control of the library, without locking (one UI thread).
struct LibraryState {
    HINSTANCE instance;
    HICON controlIcon;
    SIZE iconModeSize;
    UINT tovTransferMessage;
    char settingsText[16];
    char modemLineBuffer[2][200];
    uint8_t scriptMatchWindow[51];
    int16_t zmodemExpected;
    int16_t zmodemStep;
    // The palette's brushes, made on first use: the end of nearly every drawn row is
    // a fill in one of them.
    HBRUSH paletteBrushes[16];
    // What the terminal layer may ask of the layers above it, given to it by them:
    // the data path answers the line; the transfer client starts an automatic
    // download and waits for it (none installed: no download starts); the control
    // tells the client of a waiting receiver.
    void (*answerLine)(CommObject* o, const char* text, int16_t count);
    int16_t (*startDownload)(HWND control, const char* files);
    int16_t (*waitForTransfer)(HWND control);
    // The control tells the client that a ZMODEM receiver waits (event 101).
    void (*announceReceiver)(HWND control);
};

LibraryState& library();

// The record of a control, or null for a window that has none.
CommObject* findCommObject(HWND control);
// The window procedure ties a new record to its window and unties it at the end;
// false when no memory is left for the table that finds it.
bool attachCommObject(HWND control, CommObject* object);
void detachCommObject(HWND control);

}  // namespace orvobj

// ORVOBJ10: the comm control library. Every export takes the control's window handle
// first and returns 0 (or nothing) for a window that is not a comm control. Clients may
// bind by name or by the fixed ordinals below (GetProcAddress with an ordinal).
#pragma once
#include <cstdint>

#include "orvplat/types.h"

#define ORVAPI extern "C" __attribute__((visibility("default")))

using COMMEVENTPROC = int32_t (*)(HWND control, int16_t childId, int16_t code);
using COMMIDLEPROC = void (*)();

// The class name of comm controls, for clients that create them with CreateWindow.
constexpr const char* kCommControlClass = "OrvaneObject";

// Every export of the interface with its ordinal. The ordinal table that the library
// exports holds the entries that this build implements.
struct OrvExportName {
    uint16_t ordinal;
    const char* name;
};
inline constexpr OrvExportName kOrvobj10Exports[171] = {
    {1, "WEP"},
    {2, "ABORTCURRENTFILE"},
    {3, "ABORTTRANSFER"},
    {4, "DIAL"},
    {5, "CLEARINPUTBUFFER"},
    {6, "CLEAROUTPUTBUFFER"},
    {7, "COMOUTPUT"},
    {8, "DOWNLOAD"},
    {9, "GETAUTOPROCESS"},
    {10, "GETAUTOSCROLL"},
    {11, "GETAUTOSIZE"},
    {12, "GETBACKSPACE"},
    {13, "GETBREAK"},
    {14, "GETCAPTUREMODE"},
    {15, "GETCARRIER"},
    {16, "GETCARRIERTIMEOUT"},
    {17, "GETCOLOR"},
    {18, "GETCOLORFILTER"},
    {19, "GETCOLUMNS"},
    {20, "GETCONTENTS"},
    {21, "GETCONTENTSLENGTH"},
    {22, "GETCTS"},
    {23, "GETCTSTIMEOUT"},
    {24, "GETCURSORCOLUMN"},
    {25, "GETCURSORROW"},
    {26, "GETDISCARDNULLS"},
    {27, "GETDSR"},
    {28, "GETDSRTIMEOUT"},
    {29, "GETDTR"},
    {30, "GETECHO"},
    {31, "GETEMULATION"},
    {32, "GETHANDSHAKING"},
    {33, "GETINBUFFERCOUNT"},
    {34, "GETINBUFFERSIZE"},
    {35, "GETINPUT"},
    {36, "GETINTERVAL"},
    {37, "GETLINEINPUT"},
    {38, "GETNULLDISCARD"},
    {39, "GETOUTBUFFERCOUNT"},
    {40, "GETOUTBUFFERSIZE"},
    {41, "GETPARITYREPLACE"},
    {42, "GETPORT"},
    {43, "GETPORTOPEN"},
    {44, "GETPROTOCOL"},
    {45, "GETROWS"},
    {46, "GETRTHRESHOLD"},
    {47, "GETRTS"},
    {48, "GETSCROLLCONTENTS"},
    {49, "GETSCROLLCONTENTSLENGTH"},
    {50, "GETSCROLLROWS"},
    {51, "GETSELECTIONLENGTH"},
    {52, "GETSELECTIONSTART"},
    {53, "GETSELECTIONTEXT"},
    {54, "GETSETTINGS"},
    {55, "GETSTHRESHOLD"},
    {56, "GETTRANSFERDIALOGTYPE"},
    {57, "GETTRANSFERFILENAME"},
    {58, "GETTRANSFERFILENAMELENGTH"},
    {59, "GETTRANSFERSTATUS"},
    {60, "OUTPUT"},
    {61, "SETAUTOPROCESS"},
    {62, "SETAUTOSCROLL"},
    {63, "SETAUTOSIZE"},
    {64, "SETBACKSPACE"},
    {65, "SETBREAK"},
    {66, "SETCAPTUREFILENAME"},
    {67, "SETCAPTUREMODE"},
    {68, "SETCARRIERTIMEOUT"},
    {69, "SETCOLOR"},
    {70, "SETCOLORFILTER"},
    {71, "SETCOLUMNS"},
    {72, "SETCONTENTS"},
    {73, "SETCTSTIMEOUT"},
    {74, "SETCURSORCOLUMN"},
    {75, "SETCURSORROW"},
    {76, "SETDISCARDNULLS"},
    {77, "SETDSRTIMEOUT"},
    {78, "SETDTR"},
    {79, "SETECHO"},
    {80, "SETEMULATION"},
    {81, "SETHANDSHAKING"},
    {82, "SETINBUFFERSIZE"},
    {83, "SETINPUTDRIVERTIMEOUT"},
    {84, "SETINTERVAL"},
    {85, "SETNULLDISCARD"},
    {86, "SETOUTBUFFERSIZE"},
    {87, "SETPARITYREPLACE"},
    {88, "SETPORT"},
    {89, "SETPORTOPEN"},
    {90, "SETPROTOCOL"},
    {91, "SETROWS"},
    {92, "SETRTHRESHOLD"},
    {93, "SETRTS"},
    {94, "SETSCROLLROWS"},
    {95, "SETSELECTIONLENGTH"},
    {96, "SETSELECTIONSTART"},
    {97, "SETSETTINGS"},
    {98, "SETSTHRESHOLD"},
    {99, "SETTRANSFERDIALOGTYPE"},
    {100, "UPLOAD"},
    {101, "DISCARDUNTILLOOKUP"},
    {102, "GETNOTIFICATION"},
    {103, "SETNOTIFICATION"},
    {104, "COMMDEBUGWNDPROC"},
    {105, "GETDRIVERINPUTTIMEOUT"},
    {106, "SETDRIVERINPUTTIMEOUT"},
    {107, "SETINPUTECHO"},
    {108, "COMMCONTROLWNDPROC"},
    {109, "SETDIALOGPARENT"},
    {110, "GETDIALOGPARENT"},
    {111, "SETEVENTHANDLER"},
    {112, "CREATECOMMOBJECT"},
    {113, "WAITUNTILTRANSFERISFINISHED"},
    {114, "GETINPUTECHO"},
    {115, "INITMODEMFORANSWER"},
    {116, "INPUTUNTILLOOKUP"},
    {117, "TERMINALPRINTSTRING"},
    {118, "COMPAUSE"},
    {119, "GETDESTFILENAME"},
    {120, "SETDESTFILENAME"},
    {121, "GETSOURCEFILENAMELENGTH"},
    {122, "DESTROYCOMMOBJECT"},
    {123, "GETTRANSFERTYPE"},
    {124, "SETIDLELOOP"},
    {125, "GETDESTFILENAMELENGTH"},
    {126, "GETSOURCEFILENAME"},
    {127, "GETLOOKUPTIMEOUT"},
    {128, "SETLOOKUPTIMEOUT"},
    {129, "WAITFOROK"},
    {130, "ISCOMMDEBUGVERSION"},
    {131, "___EXPORTEDSTUB"},
    {132, "HANGUP"},
    {133, "OUTPUTMODEM"},
    {134, "COPYSELECTIONTOCLIPBOARD"},
    {135, "INITMODEM"},
    {136, "DUMPCOMMSTATUS"},
    {137, "FLUSHINPUTBUFFER"},
    {138, "GETDIALMODE"},
    {139, "SETDIALMODE"},
    {140, "SETCOMMDEBUGOPTIONS"},
    {141, "FLUSHOUTPUTBUFFER"},
    {142, "LOADMODEMOPTIONS"},
    {143, "GETDIALTIMEOUT"},
    {144, "SETDIALTIMEOUT"},
    {145, "SETMODEMOPTIONS"},
    {146, "GETMODEMOPTIONS"},
    {147, "FILLLISTWITHMODEMNAMES"},
    {148, "CHECKMODEM"},
    {149, "DISCONNECT"},
    {150, "SETREDIALBUSY"},
    {151, "GETREDIALBUSY"},
    {152, "PASTECLIPBOARD"},
    {153, "GETDOWNLOADDIR"},
    {154, "SETDOWNLOADDIR"},
    {155, "SETAUTOZMODEM"},
    {156, "GETAUTOZMODEM"},
    {157, "SETBEEPONOFF"},
    {158, "GETBEEPONOFF"},
    {159, "GETCURRENTDIR"},
    {160, "SETCURRENTDIR"},
    {161, "SETUPLOADDIR"},
    {162, "GETUPLOADDIR"},
    {163, "SETSCRIPTLOOKUP"},
    {164, "SETSCRIPTBUSY"},
    {165, "GETSCRIPTFOUND"},
    {166, "SETSCRIPTDIR"},
    {167, "GETSCRIPTDIR"},
    {168, "SETTRANSLATIONTABLE"},
    {169, "GETTRANSLATIONTABLE"},
    {170, "SETVSCROLLBAR"},
    {171, "SETHSCROLLBAR"},
};

// --- Object life and events ---
ORVAPI int16_t WEP(int16_t exitType);
ORVAPI HWND CREATECOMMOBJECT(HWND parent);
ORVAPI int16_t DESTROYCOMMOBJECT(HWND control);
ORVAPI COMMEVENTPROC SETEVENTHANDLER(HWND control, COMMEVENTPROC handler);
ORVAPI LRESULT COMMCONTROLWNDPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// --- Exports that do nothing ---
ORVAPI int16_t ISCOMMDEBUGVERSION();
ORVAPI LRESULT COMMDEBUGWNDPROC(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
ORVAPI void SETCOMMDEBUGOPTIONS(HWND control, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
ORVAPI void DUMPCOMMSTATUS(HWND control);
ORVAPI void ___EXPORTEDSTUB();
ORVAPI int16_t GETTRANSFERFILENAME(HWND control, char* buffer, int16_t size);
ORVAPI int16_t GETTRANSFERFILENAMELENGTH(HWND control);

// --- Transfers ---
// A name joins the queue (newest first); with no transfer running the transfer server
// starts. 1 started or queued, 0 refused (the other direction runs, or no server).
ORVAPI int16_t DOWNLOAD(HWND control, const char* name);
ORVAPI int16_t UPLOAD(HWND control, const char* name);
ORVAPI int16_t ABORTCURRENTFILE(HWND control);
ORVAPI int16_t ABORTTRANSFER(HWND control);
ORVAPI int16_t GETTRANSFERTYPE(HWND control);
// Copy at most size - 1 characters and terminate; the length copied.
ORVAPI int16_t GETSOURCEFILENAME(HWND control, char* buffer, int16_t size);
ORVAPI int16_t GETSOURCEFILENAMELENGTH(HWND control);
ORVAPI int16_t GETDESTFILENAME(HWND control, char* buffer, int16_t size);
ORVAPI int16_t GETDESTFILENAMELENGTH(HWND control);
ORVAPI int16_t SETDESTFILENAME(HWND control, const char* name);
// Runs the message loop until the transfer has ended; read GETTRANSFERSTATUS after.
ORVAPI int16_t WAITUNTILTRANSFERISFINISHED(HWND control);

// --- Plain properties ---
ORVAPI int16_t GETECHO(HWND control);
ORVAPI int16_t SETECHO(HWND control, int16_t on);
ORVAPI int16_t GETINPUTECHO(HWND control);
ORVAPI int16_t SETINPUTECHO(HWND control, int16_t on);
ORVAPI int32_t GETDRIVERINPUTTIMEOUT(HWND control);
ORVAPI int32_t SETDRIVERINPUTTIMEOUT(HWND control, int32_t ms);
ORVAPI int16_t GETNULLDISCARD(HWND control);
ORVAPI int16_t SETNULLDISCARD(HWND control, int16_t on);
ORVAPI int16_t GETNOTIFICATION(HWND control);
ORVAPI int16_t SETNOTIFICATION(HWND control, int16_t mode);
ORVAPI int16_t GETPORT(HWND control);
ORVAPI int16_t SETPORT(HWND control, int16_t port);
ORVAPI int16_t GETINBUFFERSIZE(HWND control);
ORVAPI int16_t SETINBUFFERSIZE(HWND control, int16_t size);
ORVAPI int16_t GETOUTBUFFERSIZE(HWND control);
ORVAPI int16_t SETOUTBUFFERSIZE(HWND control, int16_t size);
ORVAPI int16_t GETBACKSPACE(HWND control);
ORVAPI int16_t SETBACKSPACE(HWND control, int16_t mode);
ORVAPI int16_t GETAUTOZMODEM(HWND control);
ORVAPI int16_t SETAUTOZMODEM(HWND control, int16_t on);
ORVAPI int16_t GETBEEPONOFF(HWND control);
ORVAPI int16_t SETBEEPONOFF(HWND control, int16_t on);
ORVAPI int16_t GETCOLOR(HWND control);
ORVAPI int16_t SETCOLOR(HWND control, int16_t attribute);
ORVAPI int16_t GETPROTOCOL(HWND control);
ORVAPI int16_t SETPROTOCOL(HWND control, int16_t protocol);
ORVAPI int16_t GETTRANSFERDIALOGTYPE(HWND control);
ORVAPI int16_t SETTRANSFERDIALOGTYPE(HWND control, int16_t type);
ORVAPI int16_t GETTRANSFERSTATUS(HWND control);
ORVAPI HWND GETDIALOGPARENT(HWND control);
ORVAPI HWND SETDIALOGPARENT(HWND control, HWND owner);
ORVAPI int16_t GETDIALMODE(HWND control);
ORVAPI int16_t SETDIALMODE(HWND control, int16_t mode);
ORVAPI int32_t GETDIALTIMEOUT(HWND control);
ORVAPI int32_t SETDIALTIMEOUT(HWND control, int32_t ms);
ORVAPI int16_t GETREDIALBUSY(HWND control);
ORVAPI int16_t SETREDIALBUSY(HWND control, int16_t on);
ORVAPI int32_t GETLOOKUPTIMEOUT(HWND control);
ORVAPI int32_t SETLOOKUPTIMEOUT(HWND control, int32_t ms);
ORVAPI int16_t SETSCRIPTBUSY(HWND control, int16_t on);
// The directory texts stay the client's: the setters keep the pointer, the getters
// copy the client's current text into the buffer and return its length.
ORVAPI int16_t GETDOWNLOADDIR(HWND control, char* buffer);
ORVAPI const char* SETDOWNLOADDIR(HWND control, const char* dir);
ORVAPI int16_t GETCURRENTDIR(HWND control, char* buffer);
ORVAPI const char* SETCURRENTDIR(HWND control, const char* dir);
ORVAPI int16_t GETUPLOADDIR(HWND control, char* buffer);
ORVAPI const char* SETUPLOADDIR(HWND control, const char* dir);
ORVAPI int16_t GETSCRIPTDIR(HWND control, char* buffer);
ORVAPI const char* SETSCRIPTDIR(HWND control, const char* dir);

// --- Screen, contents and cursor ---
ORVAPI int16_t GETCOLUMNS(HWND control);
ORVAPI int16_t SETCOLUMNS(HWND control, int16_t columns);
ORVAPI int16_t GETROWS(HWND control);
ORVAPI int16_t SETROWS(HWND control, int16_t rows);
ORVAPI int16_t GETCURSORCOLUMN(HWND control);
ORVAPI int16_t SETCURSORCOLUMN(HWND control, int16_t column);
ORVAPI int16_t GETCURSORROW(HWND control);
ORVAPI int16_t SETCURSORROW(HWND control, int16_t row);
ORVAPI int16_t GETSCROLLROWS(HWND control);
ORVAPI int32_t SETSCROLLROWS(HWND control, int16_t lines);
ORVAPI int32_t GETCONTENTSLENGTH(HWND control);
ORVAPI int32_t GETCONTENTS(HWND control, char* buffer, int32_t size);
ORVAPI int32_t GETSCROLLCONTENTSLENGTH(HWND control);
ORVAPI int32_t GETSCROLLCONTENTS(HWND control, char* buffer, int32_t size);
ORVAPI int16_t SETCONTENTS(HWND control, const char* text, int16_t count);

// --- Emulation and display ---
ORVAPI int16_t GETEMULATION(HWND control);
ORVAPI int16_t SETEMULATION(HWND control, int16_t emulation);
ORVAPI int16_t GETCOLORFILTER(HWND control);
ORVAPI void SETCOLORFILTER(HWND control, int16_t filter);
ORVAPI int16_t GETAUTOSCROLL(HWND control);
ORVAPI int16_t SETAUTOSCROLL(HWND control, int16_t on);
ORVAPI int16_t GETAUTOSIZE(HWND control);
ORVAPI int16_t SETAUTOSIZE(HWND control, int16_t mode);
// A scroll bar control shows the view position instead of the control's own bar
// (0: the own bar again); the client forwards the bar's scroll messages to the control.
ORVAPI void SETVSCROLLBAR(HWND control, HWND bar, int16_t unused);
ORVAPI void SETHSCROLLBAR(HWND control, HWND bar, int16_t unused);

// --- Selection and clipboard ---
// Offsets are row x columns + column; scroll-back cells have negative offsets.
ORVAPI int32_t GETSELECTIONSTART(HWND control);
ORVAPI int32_t GETSELECTIONLENGTH(HWND control);
ORVAPI int16_t SETSELECTIONSTART(HWND control, int16_t start);
ORVAPI int16_t SETSELECTIONLENGTH(HWND control, int16_t length);
ORVAPI int32_t GETSELECTIONTEXT(HWND control, char* buffer, int32_t size);
ORVAPI int16_t COPYSELECTIONTOCLIPBOARD(HWND control);
// Sends the clipboard's text to the port and empties the clipboard: 1 when text was
// taken (also with the port closed), 0 when there was none.
ORVAPI int16_t PASTECLIPBOARD(HWND control);

// --- Capture ---
ORVAPI int16_t GETCAPTUREMODE(HWND control);
// Stores the mode (0 Standard, 1 Binary, 2 Visible); an open file stays open.
ORVAPI int16_t SETCAPTUREMODE(HWND control, int16_t mode);
// Closes the current file (a Visible capture first receives the whole screen) and
// opens the named one for appending, creating it when missing. Null or "" only
// closes. 1 when a file is open afterwards or capture was switched off, 0 when the
// file could not be had (capture is then off).
ORVAPI int16_t SETCAPTUREFILENAME(HWND control, const char* path);

// --- Printing and the translation table ---
ORVAPI void TERMINALPRINTSTRING(HWND control, const char* text);
ORVAPI void SETTRANSLATIONTABLE(HWND control, const uint8_t* table);
ORVAPI const uint8_t* GETTRANSLATIONTABLE(HWND control, uint8_t* buffer);

// --- Serial port and line status ---
// The settings text: speed, parity letter, data bits, stop bits ("2400,n,8,1").
ORVAPI int16_t SETSETTINGS(HWND control, const char* settings);  // 0, or 380 when invalid
ORVAPI int16_t GETSETTINGS(HWND control, char* buffer);           // buffer of 16 bytes at least
ORVAPI int16_t SETPORTOPEN(HWND control, int16_t open);           // 1 done, 0 failed
ORVAPI int16_t GETPORTOPEN(HWND control);
ORVAPI void SETBREAK(HWND control, int16_t on);
ORVAPI int16_t GETBREAK(HWND control);
ORVAPI int16_t GETCARRIER(HWND control);
ORVAPI int16_t GETCTS(HWND control);
ORVAPI int16_t GETDSR(HWND control);  // -1 on
ORVAPI int16_t GETINBUFFERCOUNT(HWND control);
ORVAPI int16_t GETOUTBUFFERCOUNT(HWND control);
// Port properties; the setters that apply the port state return 0 or 380, the ones
// that re-arm return 1 armed or 0.
ORVAPI int32_t GETCARRIERTIMEOUT(HWND control);
ORVAPI int16_t SETCARRIERTIMEOUT(HWND control, int32_t ms);
ORVAPI int32_t GETCTSTIMEOUT(HWND control);
ORVAPI int16_t SETCTSTIMEOUT(HWND control, int32_t ms);
ORVAPI int32_t GETDSRTIMEOUT(HWND control);
ORVAPI int16_t SETDSRTIMEOUT(HWND control, int32_t ms);
ORVAPI int16_t GETDTR(HWND control);
ORVAPI int16_t SETDTR(HWND control, int16_t on);  // while open: the line call's result
ORVAPI int16_t GETRTS(HWND control);
ORVAPI int16_t SETRTS(HWND control, int16_t on);
ORVAPI int16_t GETHANDSHAKING(HWND control);
ORVAPI int16_t SETHANDSHAKING(HWND control, int16_t mode);
ORVAPI int16_t GETDISCARDNULLS(HWND control);
ORVAPI int16_t SETDISCARDNULLS(HWND control, int16_t on);
ORVAPI int16_t GETPARITYREPLACE(HWND control);
ORVAPI int16_t SETPARITYREPLACE(HWND control, int16_t character);
ORVAPI int16_t SETINPUTDRIVERTIMEOUT(HWND control, int32_t ms);
ORVAPI int32_t GETINTERVAL(HWND control);
ORVAPI int16_t SETINTERVAL(HWND control, int32_t ms);
ORVAPI int16_t GETAUTOPROCESS(HWND control);
ORVAPI int16_t SETAUTOPROCESS(HWND control, int16_t mode);
ORVAPI int16_t GETRTHRESHOLD(HWND control);
ORVAPI int16_t SETRTHRESHOLD(HWND control, int16_t count);
ORVAPI int16_t GETSTHRESHOLD(HWND control);
ORVAPI int16_t SETSTHRESHOLD(HWND control, int16_t count);

// --- Data in and out ---
ORVAPI void OUTPUT(HWND control, const char* buffer, int16_t count);
ORVAPI int16_t COMOUTPUT(HWND control, const char* buffer, int16_t count);  // bytes written
ORVAPI int16_t GETINPUT(HWND control, char* buffer, int16_t maximum);      // not NUL-terminated
// A line up to a carriage return (neither it nor line feeds are stored), the time
// limit or maximum - 1 characters; the buffer of maximum bytes is NUL-terminated.
ORVAPI int16_t GETLINEINPUT(HWND control, char* buffer, int16_t maximum);
ORVAPI void CLEARINPUTBUFFER(HWND control);
ORVAPI void CLEAROUTPUTBUFFER(HWND control);
ORVAPI int16_t FLUSHINPUTBUFFER(HWND control, int32_t limitMs);   // 1 emptied, 0 not
ORVAPI int16_t FLUSHOUTPUTBUFFER(HWND control, int32_t limitMs);
ORVAPI COMMIDLEPROC SETIDLELOOP(HWND control, COMMIDLEPROC proc);

// --- Modem definitions ---
// A definition is a line of "MODEM.LST" (beside the library): name, initialisation,
// tone dial prefix, pulse dial prefix, answer set-up and hang-up, separated by tabs.
// Line 0 is the built-in "Hayes Compatible" definition. Nonzero when loaded.
ORVAPI int16_t LOADMODEMOPTIONS(HWND control, int16_t line);
// A text in the line format; what does not fit the 202-byte definition is cut.
ORVAPI void SETMODEMOPTIONS(HWND control, const char* text);
// The definition in the line format, every field followed by a tab, not NUL-terminated
// (a buffer of 202 bytes suffices); the number of bytes written.
ORVAPI int16_t GETMODEMOPTIONS(HWND control, char* buffer);
// Adds "Hayes Compatible" and the name of every line of the file to a list box (item
// data: the line number) and selects the current modem: 1, or 0 without the file.
ORVAPI int16_t FILLLISTWITHMODEMNAMES(HWND control, HWND listBox);
// Sends a modem string: "^c" is the control byte c - 0x40, "~" a pause of one second.
ORVAPI void OUTPUTMODEM(HWND control, const char* text);

// --- Dialling ---
// 0 connected, 1 no carrier, 2 no dial tone, 3 no answer or busy, 4 no result in time
// or cancelled (SETREDIALBUSY 0 while it waits).
ORVAPI int16_t DIAL(HWND control, const char* number);
// The modem commands: 1 when the modem replied OK within 5 seconds, else 0.
ORVAPI int16_t INITMODEM(HWND control);
ORVAPI int16_t INITMODEMFORANSWER(HWND control);
ORVAPI int16_t CHECKMODEM(HWND control);
ORVAPI int16_t WAITFOROK(HWND control);
ORVAPI int16_t HANGUP(HWND control);      // 1 carrier still present afterwards, 0 gone
ORVAPI int16_t DISCONNECT(HWND control);  // 1 carrier gone afterwards, 0 still present

// --- Look-ups and pauses ---
// Waits up to the look-up time limit, while the modem look-up flag stays set, for one
// of the texts of a list (NUL-terminated texts ended by an empty one; the first 50
// count), ignoring case: its index, or -1 (also at once while another wait of the
// control runs). The output buffer, when given, receives an empty string.
ORVAPI int16_t INPUTUNTILLOOKUP(HWND control, const char* list, char* output, int16_t count);
ORVAPI int16_t DISCARDUNTILLOOKUP(HWND control, const char* list);
// The text the script look-up waits for in what the terminal prints (at most 49
// characters are kept), and the wait: 1 seen, -1 not in time or disarmed.
ORVAPI void SETSCRIPTLOOKUP(HWND control, const char* text);
ORVAPI int16_t GETSCRIPTFOUND(HWND control);
ORVAPI void COMPAUSE(HWND control, int32_t ms);

// The exports of ORVOBJ10, one entry each in ordinal order:
//     ORVOBJ10_EXPORT(ordinal, NAME, result type, (parameters))
// This list is the interface: orvobj10.h declares the functions and the name table from
// it, the library's ordinal table, orvhost's commands and orvanec's binding are made
// from it. An export is added here and implemented in the library, and nowhere else.
//
// Include it with ORVOBJ10_EXPORT defined; it has no include guard on purpose.
//
// What holds for families of entries:
// - Port properties: the setters that apply the port state return 0 or 380, the ones
//   that re-arm return 1 armed or 0.
// - Selection offsets are row x columns + column; scroll-back cells have negative
//   offsets.
// - The directory texts (download, current, upload, script) stay the client's: the
//   setters keep the pointer, the getters copy the client's current text into the
//   buffer and return its length.
#ifndef ORVOBJ10_EXPORT
#error "define ORVOBJ10_EXPORT(ordinal, name, result, parameters) before including this list"
#endif
// One entry a line: the build reads the names from these lines.
// clang-format off
ORVOBJ10_EXPORT(1, WEP, int16_t, (int16_t exitType))
ORVOBJ10_EXPORT(2, ABORTCURRENTFILE, int16_t, (HWND control))
ORVOBJ10_EXPORT(3, ABORTTRANSFER, int16_t, (HWND control))
// 0 connected, 1 no carrier, 2 no dial tone, 3 no answer or busy, 4 no result in time
// or cancelled (SETREDIALBUSY 0 while it waits).
ORVOBJ10_EXPORT(4, DIAL, int16_t, (HWND control, const char* number))
ORVOBJ10_EXPORT(5, CLEARINPUTBUFFER, void, (HWND control))
ORVOBJ10_EXPORT(6, CLEAROUTPUTBUFFER, void, (HWND control))
ORVOBJ10_EXPORT(7, COMOUTPUT, int16_t, (HWND control, const char* buffer, int16_t count))  // bytes written
// A name joins the queue (newest first); with no transfer running the transfer server
// starts. 1 started or queued, 0 refused (the other direction runs, or no server).
ORVOBJ10_EXPORT(8, DOWNLOAD, int16_t, (HWND control, const char* name))
ORVOBJ10_EXPORT(9, GETAUTOPROCESS, int16_t, (HWND control))
ORVOBJ10_EXPORT(10, GETAUTOSCROLL, int16_t, (HWND control))
ORVOBJ10_EXPORT(11, GETAUTOSIZE, int16_t, (HWND control))
ORVOBJ10_EXPORT(12, GETBACKSPACE, int16_t, (HWND control))
ORVOBJ10_EXPORT(13, GETBREAK, int16_t, (HWND control))
ORVOBJ10_EXPORT(14, GETCAPTUREMODE, int16_t, (HWND control))
ORVOBJ10_EXPORT(15, GETCARRIER, int16_t, (HWND control))
ORVOBJ10_EXPORT(16, GETCARRIERTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(17, GETCOLOR, int16_t, (HWND control))
ORVOBJ10_EXPORT(18, GETCOLORFILTER, int16_t, (HWND control))
ORVOBJ10_EXPORT(19, GETCOLUMNS, int16_t, (HWND control))
ORVOBJ10_EXPORT(20, GETCONTENTS, int32_t, (HWND control, char* buffer, int32_t size))
ORVOBJ10_EXPORT(21, GETCONTENTSLENGTH, int32_t, (HWND control))
ORVOBJ10_EXPORT(22, GETCTS, int16_t, (HWND control))
ORVOBJ10_EXPORT(23, GETCTSTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(24, GETCURSORCOLUMN, int16_t, (HWND control))
ORVOBJ10_EXPORT(25, GETCURSORROW, int16_t, (HWND control))
ORVOBJ10_EXPORT(26, GETDISCARDNULLS, int16_t, (HWND control))
ORVOBJ10_EXPORT(27, GETDSR, int16_t, (HWND control))  // -1 on
ORVOBJ10_EXPORT(28, GETDSRTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(29, GETDTR, int16_t, (HWND control))
ORVOBJ10_EXPORT(30, GETECHO, int16_t, (HWND control))
ORVOBJ10_EXPORT(31, GETEMULATION, int16_t, (HWND control))
ORVOBJ10_EXPORT(32, GETHANDSHAKING, int16_t, (HWND control))
ORVOBJ10_EXPORT(33, GETINBUFFERCOUNT, int16_t, (HWND control))
ORVOBJ10_EXPORT(34, GETINBUFFERSIZE, int16_t, (HWND control))
ORVOBJ10_EXPORT(35, GETINPUT, int16_t, (HWND control, char* buffer, int16_t maximum))  // not NUL-terminated
ORVOBJ10_EXPORT(36, GETINTERVAL, int32_t, (HWND control))
// A line up to a carriage return (neither it nor line feeds are stored), the time
// limit or maximum - 1 characters; the buffer of maximum bytes is NUL-terminated.
ORVOBJ10_EXPORT(37, GETLINEINPUT, int16_t, (HWND control, char* buffer, int16_t maximum))
ORVOBJ10_EXPORT(38, GETNULLDISCARD, int16_t, (HWND control))
ORVOBJ10_EXPORT(39, GETOUTBUFFERCOUNT, int16_t, (HWND control))
ORVOBJ10_EXPORT(40, GETOUTBUFFERSIZE, int16_t, (HWND control))
ORVOBJ10_EXPORT(41, GETPARITYREPLACE, int16_t, (HWND control))
ORVOBJ10_EXPORT(42, GETPORT, int16_t, (HWND control))
ORVOBJ10_EXPORT(43, GETPORTOPEN, int16_t, (HWND control))
ORVOBJ10_EXPORT(44, GETPROTOCOL, int16_t, (HWND control))
ORVOBJ10_EXPORT(45, GETROWS, int16_t, (HWND control))
ORVOBJ10_EXPORT(46, GETRTHRESHOLD, int16_t, (HWND control))
ORVOBJ10_EXPORT(47, GETRTS, int16_t, (HWND control))
ORVOBJ10_EXPORT(48, GETSCROLLCONTENTS, int32_t, (HWND control, char* buffer, int32_t size))
ORVOBJ10_EXPORT(49, GETSCROLLCONTENTSLENGTH, int32_t, (HWND control))
ORVOBJ10_EXPORT(50, GETSCROLLROWS, int16_t, (HWND control))
ORVOBJ10_EXPORT(51, GETSELECTIONLENGTH, int32_t, (HWND control))
ORVOBJ10_EXPORT(52, GETSELECTIONSTART, int32_t, (HWND control))
ORVOBJ10_EXPORT(53, GETSELECTIONTEXT, int32_t, (HWND control, char* buffer, int32_t size))
ORVOBJ10_EXPORT(54, GETSETTINGS, int16_t, (HWND control, char* buffer))  // buffer of 16 bytes at least
ORVOBJ10_EXPORT(55, GETSTHRESHOLD, int16_t, (HWND control))
ORVOBJ10_EXPORT(56, GETTRANSFERDIALOGTYPE, int16_t, (HWND control))
ORVOBJ10_EXPORT(57, GETTRANSFERFILENAME, int16_t, (HWND control, char* buffer, int16_t size))
ORVOBJ10_EXPORT(58, GETTRANSFERFILENAMELENGTH, int16_t, (HWND control))
ORVOBJ10_EXPORT(59, GETTRANSFERSTATUS, int16_t, (HWND control))
ORVOBJ10_EXPORT(60, OUTPUT, void, (HWND control, const char* buffer, int16_t count))
ORVOBJ10_EXPORT(61, SETAUTOPROCESS, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(62, SETAUTOSCROLL, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(63, SETAUTOSIZE, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(64, SETBACKSPACE, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(65, SETBREAK, void, (HWND control, int16_t on))
// Closes the current file (a Visible capture first receives the whole screen) and
// opens the named one for appending, creating it when missing. Null or "" only
// closes. 1 when a file is open afterwards or capture was switched off, 0 when the
// file could not be had (capture is then off).
ORVOBJ10_EXPORT(66, SETCAPTUREFILENAME, int16_t, (HWND control, const char* path))
// Stores the mode (0 Standard, 1 Binary, 2 Visible); an open file stays open.
ORVOBJ10_EXPORT(67, SETCAPTUREMODE, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(68, SETCARRIERTIMEOUT, int16_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(69, SETCOLOR, int16_t, (HWND control, int16_t attribute))
ORVOBJ10_EXPORT(70, SETCOLORFILTER, void, (HWND control, int16_t filter))
ORVOBJ10_EXPORT(71, SETCOLUMNS, int16_t, (HWND control, int16_t columns))
ORVOBJ10_EXPORT(72, SETCONTENTS, int16_t, (HWND control, const char* text, int16_t count))
ORVOBJ10_EXPORT(73, SETCTSTIMEOUT, int16_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(74, SETCURSORCOLUMN, int16_t, (HWND control, int16_t column))
ORVOBJ10_EXPORT(75, SETCURSORROW, int16_t, (HWND control, int16_t row))
ORVOBJ10_EXPORT(76, SETDISCARDNULLS, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(77, SETDSRTIMEOUT, int16_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(78, SETDTR, int16_t, (HWND control, int16_t on))  // while open: the line call's result
ORVOBJ10_EXPORT(79, SETECHO, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(80, SETEMULATION, int16_t, (HWND control, int16_t emulation))
ORVOBJ10_EXPORT(81, SETHANDSHAKING, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(82, SETINBUFFERSIZE, int16_t, (HWND control, int16_t size))
ORVOBJ10_EXPORT(83, SETINPUTDRIVERTIMEOUT, int16_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(84, SETINTERVAL, int16_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(85, SETNULLDISCARD, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(86, SETOUTBUFFERSIZE, int16_t, (HWND control, int16_t size))
ORVOBJ10_EXPORT(87, SETPARITYREPLACE, int16_t, (HWND control, int16_t character))
ORVOBJ10_EXPORT(88, SETPORT, int16_t, (HWND control, int16_t port))
ORVOBJ10_EXPORT(89, SETPORTOPEN, int16_t, (HWND control, int16_t open))  // 1 done, 0 failed
ORVOBJ10_EXPORT(90, SETPROTOCOL, int16_t, (HWND control, int16_t protocol))
ORVOBJ10_EXPORT(91, SETROWS, int16_t, (HWND control, int16_t rows))
ORVOBJ10_EXPORT(92, SETRTHRESHOLD, int16_t, (HWND control, int16_t count))
ORVOBJ10_EXPORT(93, SETRTS, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(94, SETSCROLLROWS, int32_t, (HWND control, int16_t lines))
ORVOBJ10_EXPORT(95, SETSELECTIONLENGTH, int16_t, (HWND control, int16_t length))
ORVOBJ10_EXPORT(96, SETSELECTIONSTART, int16_t, (HWND control, int16_t start))
// The settings text: speed, parity letter, data bits, stop bits ("2400,n,8,1").
ORVOBJ10_EXPORT(97, SETSETTINGS, int16_t, (HWND control, const char* settings))  // 0, or 380 when invalid
ORVOBJ10_EXPORT(98, SETSTHRESHOLD, int16_t, (HWND control, int16_t count))
ORVOBJ10_EXPORT(99, SETTRANSFERDIALOGTYPE, int16_t, (HWND control, int16_t type))
// As DOWNLOAD, for a file to send.
ORVOBJ10_EXPORT(100, UPLOAD, int16_t, (HWND control, const char* name))
// As INPUTUNTILLOOKUP, with nothing kept of what was read.
ORVOBJ10_EXPORT(101, DISCARDUNTILLOOKUP, int16_t, (HWND control, const char* list))
ORVOBJ10_EXPORT(102, GETNOTIFICATION, int16_t, (HWND control))
ORVOBJ10_EXPORT(103, SETNOTIFICATION, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(104, COMMDEBUGWNDPROC, LRESULT, (HWND control, UINT message, WPARAM wParam, LPARAM lParam))
ORVOBJ10_EXPORT(105, GETDRIVERINPUTTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(106, SETDRIVERINPUTTIMEOUT, int32_t, (HWND control, int32_t ms))
ORVOBJ10_EXPORT(107, SETINPUTECHO, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(108, COMMCONTROLWNDPROC, LRESULT, (HWND control, UINT message, WPARAM wParam, LPARAM lParam))
ORVOBJ10_EXPORT(109, SETDIALOGPARENT, HWND, (HWND control, HWND owner))
ORVOBJ10_EXPORT(110, GETDIALOGPARENT, HWND, (HWND control))
ORVOBJ10_EXPORT(111, SETEVENTHANDLER, COMMEVENTPROC, (HWND control, COMMEVENTPROC handler))
ORVOBJ10_EXPORT(112, CREATECOMMOBJECT, HWND, (HWND parent))
// Runs the message loop until the transfer has ended; read GETTRANSFERSTATUS after.
ORVOBJ10_EXPORT(113, WAITUNTILTRANSFERISFINISHED, int16_t, (HWND control))
ORVOBJ10_EXPORT(114, GETINPUTECHO, int16_t, (HWND control))
// The modem commands: 1 when the modem replied OK within 5 seconds, else 0.
ORVOBJ10_EXPORT(115, INITMODEMFORANSWER, int16_t, (HWND control))
// Waits up to the look-up time limit, while the modem look-up flag stays set, for one
// of the texts of a list (NUL-terminated texts ended by an empty one; the first 50
// count), ignoring case: its index, or -1 (also at once while another wait of the
// control runs). The output buffer, when given, receives an empty string.
ORVOBJ10_EXPORT(116, INPUTUNTILLOOKUP, int16_t, (HWND control, const char* list, char* output, int16_t count))
ORVOBJ10_EXPORT(117, TERMINALPRINTSTRING, void, (HWND control, const char* text))
ORVOBJ10_EXPORT(118, COMPAUSE, void, (HWND control, int32_t ms))
// As GETSOURCEFILENAME.
ORVOBJ10_EXPORT(119, GETDESTFILENAME, int16_t, (HWND control, char* buffer, int16_t size))
ORVOBJ10_EXPORT(120, SETDESTFILENAME, int16_t, (HWND control, const char* name))
ORVOBJ10_EXPORT(121, GETSOURCEFILENAMELENGTH, int16_t, (HWND control))
ORVOBJ10_EXPORT(122, DESTROYCOMMOBJECT, int16_t, (HWND control))
ORVOBJ10_EXPORT(123, GETTRANSFERTYPE, int16_t, (HWND control))
ORVOBJ10_EXPORT(124, SETIDLELOOP, COMMIDLEPROC, (HWND control, COMMIDLEPROC proc))
ORVOBJ10_EXPORT(125, GETDESTFILENAMELENGTH, int16_t, (HWND control))
// Copy at most size - 1 characters and terminate; the length copied.
ORVOBJ10_EXPORT(126, GETSOURCEFILENAME, int16_t, (HWND control, char* buffer, int16_t size))
ORVOBJ10_EXPORT(127, GETLOOKUPTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(128, SETLOOKUPTIMEOUT, int32_t, (HWND control, int32_t ms))
// The modem commands: 1 when the modem replied OK within 5 seconds, else 0.
ORVOBJ10_EXPORT(129, WAITFOROK, int16_t, (HWND control))
ORVOBJ10_EXPORT(130, ISCOMMDEBUGVERSION, int16_t, ())
ORVOBJ10_EXPORT(131, ___EXPORTEDSTUB, void, ())
ORVOBJ10_EXPORT(132, HANGUP, int16_t, (HWND control))  // 1 carrier still present afterwards, 0 gone
// Sends a modem string: "^c" is the control byte c - 0x40, "~" a pause of one second.
ORVOBJ10_EXPORT(133, OUTPUTMODEM, void, (HWND control, const char* text))
ORVOBJ10_EXPORT(134, COPYSELECTIONTOCLIPBOARD, int16_t, (HWND control))
// The modem commands: 1 when the modem replied OK within 5 seconds, else 0.
ORVOBJ10_EXPORT(135, INITMODEM, int16_t, (HWND control))
ORVOBJ10_EXPORT(136, DUMPCOMMSTATUS, void, (HWND control))
ORVOBJ10_EXPORT(137, FLUSHINPUTBUFFER, int16_t, (HWND control, int32_t limitMs))  // 1 emptied, 0 not
ORVOBJ10_EXPORT(138, GETDIALMODE, int16_t, (HWND control))
ORVOBJ10_EXPORT(139, SETDIALMODE, int16_t, (HWND control, int16_t mode))
ORVOBJ10_EXPORT(140, SETCOMMDEBUGOPTIONS, void, (HWND control, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t))
ORVOBJ10_EXPORT(141, FLUSHOUTPUTBUFFER, int16_t, (HWND control, int32_t limitMs))
// A definition is a line of "MODEM.LST" (beside the library): name, initialisation,
// tone dial prefix, pulse dial prefix, answer set-up and hang-up, separated by tabs.
// Line 0 is the built-in "Hayes Compatible" definition. Nonzero when loaded.
ORVOBJ10_EXPORT(142, LOADMODEMOPTIONS, int16_t, (HWND control, int16_t line))
ORVOBJ10_EXPORT(143, GETDIALTIMEOUT, int32_t, (HWND control))
ORVOBJ10_EXPORT(144, SETDIALTIMEOUT, int32_t, (HWND control, int32_t ms))
// A text in the line format; what does not fit the 202-byte definition is cut.
ORVOBJ10_EXPORT(145, SETMODEMOPTIONS, void, (HWND control, const char* text))
// The definition in the line format, every field followed by a tab, not NUL-terminated
// (a buffer of 202 bytes suffices); the number of bytes written.
ORVOBJ10_EXPORT(146, GETMODEMOPTIONS, int16_t, (HWND control, char* buffer))
// Adds "Hayes Compatible" and the name of every line of the file to a list box (item
// data: the line number) and selects the current modem: 1, or 0 without the file.
ORVOBJ10_EXPORT(147, FILLLISTWITHMODEMNAMES, int16_t, (HWND control, HWND listBox))
// The modem commands: 1 when the modem replied OK within 5 seconds, else 0.
ORVOBJ10_EXPORT(148, CHECKMODEM, int16_t, (HWND control))
ORVOBJ10_EXPORT(149, DISCONNECT, int16_t, (HWND control))  // 1 carrier gone afterwards, 0 still present
ORVOBJ10_EXPORT(150, SETREDIALBUSY, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(151, GETREDIALBUSY, int16_t, (HWND control))
// Sends the clipboard's text to the port and empties the clipboard: 1 when text was
// taken (also with the port closed), 0 when there was none.
ORVOBJ10_EXPORT(152, PASTECLIPBOARD, int16_t, (HWND control))
ORVOBJ10_EXPORT(153, GETDOWNLOADDIR, int16_t, (HWND control, char* buffer))
ORVOBJ10_EXPORT(154, SETDOWNLOADDIR, const char*, (HWND control, const char* dir))
ORVOBJ10_EXPORT(155, SETAUTOZMODEM, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(156, GETAUTOZMODEM, int16_t, (HWND control))
ORVOBJ10_EXPORT(157, SETBEEPONOFF, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(158, GETBEEPONOFF, int16_t, (HWND control))
ORVOBJ10_EXPORT(159, GETCURRENTDIR, int16_t, (HWND control, char* buffer))
ORVOBJ10_EXPORT(160, SETCURRENTDIR, const char*, (HWND control, const char* dir))
ORVOBJ10_EXPORT(161, SETUPLOADDIR, const char*, (HWND control, const char* dir))
ORVOBJ10_EXPORT(162, GETUPLOADDIR, int16_t, (HWND control, char* buffer))
// The text the script look-up waits for in what the terminal prints (at most 49
// characters are kept), and the wait: 1 seen, -1 not in time or disarmed.
ORVOBJ10_EXPORT(163, SETSCRIPTLOOKUP, void, (HWND control, const char* text))
ORVOBJ10_EXPORT(164, SETSCRIPTBUSY, int16_t, (HWND control, int16_t on))
ORVOBJ10_EXPORT(165, GETSCRIPTFOUND, int16_t, (HWND control))
ORVOBJ10_EXPORT(166, SETSCRIPTDIR, const char*, (HWND control, const char* dir))
ORVOBJ10_EXPORT(167, GETSCRIPTDIR, int16_t, (HWND control, char* buffer))
ORVOBJ10_EXPORT(168, SETTRANSLATIONTABLE, void, (HWND control, const uint8_t* table))
ORVOBJ10_EXPORT(169, GETTRANSLATIONTABLE, const uint8_t*, (HWND control, uint8_t* buffer))
// A scroll bar control shows the view position instead of the control's own bar
// (0: the own bar again); the client forwards the bar's scroll messages to the control.
ORVOBJ10_EXPORT(170, SETVSCROLLBAR, void, (HWND control, HWND bar, int16_t unused))
// As SETVSCROLLBAR, for the horizontal bar.
ORVOBJ10_EXPORT(171, SETHSCROLLBAR, void, (HWND control, HWND bar, int16_t unused))
// clang-format on

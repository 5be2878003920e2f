// The operations of the Orvane runtime under their classic names. Product code
// includes this header only; backends sit behind orvplat/backend.h.
#pragma once
#include "orvplat/process.h"
#include "orvplat/types.h"

// --- Window classes and windows ---
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* className, WNDCLASS* out);
HWND CreateWindow(const char* className, const char* title, LONG style, int16_t x, int16_t y, int16_t width,
                  int16_t height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND GetParent(HWND hwnd);
int16_t GetDlgCtrlID(HWND hwnd);
int16_t GetClassName(HWND hwnd, char* buffer, int16_t size);
LONG GetWindowLong(HWND hwnd, int16_t index);
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value);
WORD GetWindowWord(HWND hwnd, int16_t index);
WORD SetWindowWord(HWND hwnd, int16_t index, WORD value);  // the previous value
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);  // subclassing; returns the old procedure
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // in screen coordinates
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags);
BOOL ShowWindow(HWND hwnd, int16_t command);
BOOL IsWindowVisible(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const char* text);
int16_t GetWindowText(HWND hwnd, char* buffer, int16_t size);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();

// --- Messages ---
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A sent message whose answer the caller does not need. A window of this program runs
// it at once; a window of another program runs it later, in the order the caller sent
// its messages (before every sent message that follows it), while the caller goes on.
BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
// Waits until a message may be waiting or ms have passed, whichever is first; for
// wait loops that would otherwise spin on PeekMessage.
void WaitMessageFor(DWORD ms);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int16_t exitCode);
UINT RegisterWindowMessage(const char* name);
UINT SetTimer(HWND hwnd, UINT id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);
DWORD GetTickCount();
int16_t GetKeyState(int16_t virtualKey);

// --- Painting and drawing ---
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC dc);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
void UpdateWindow(HWND hwnd);
void ScrollWindow(HWND hwnd, int16_t dx, int16_t dy, const RECT* scrollRect, const RECT* clipRect);
HGDIOBJ GetStockObject(int16_t index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateTerminalFont(int16_t height);  // the fixed-pitch code page 437 font, height in pixels (0: default)
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
BOOL GetTextExtentPoint(HDC dc, const char* text, int16_t count, SIZE* size);
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);  // width low, height high
BOOL ExtTextOut(HDC dc, int16_t x, int16_t y, UINT options, const RECT* rect, const char* text, UINT count,
                const int16_t* dx);
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Whether drawing into the rectangle could show: FALSE outside the client area and
// on a backend that keeps nothing of what is drawn (headless without its display list).
BOOL RectVisible(HDC dc, const RECT* rect);
// Fills a rectangle with the brush selected into the device context (PATCOPY).
BOOL PatBlt(HDC dc, int16_t x, int16_t y, int16_t width, int16_t height, DWORD rop);
COLORREF GetSysColor(int16_t index);
BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon);
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, UINT id);
int16_t GetSystemMetrics(int16_t index);
// Writes a picture of the window with its children as a PNG file; FALSE on a backend
// without pixels (headless).
BOOL SaveWindowImage(HWND hwnd, const char* pngPath);

// --- Caret ---
void CreateCaret(HWND hwnd, HANDLE bitmap, int16_t width, int16_t height);
void DestroyCaret();
void ShowCaret(HWND hwnd);
void HideCaret(HWND hwnd);
void SetCaretPos(int16_t x, int16_t y);
void GetCaretPos(POINT* point);

// --- Scroll bars ---
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw);
int16_t GetScrollPos(HWND hwnd, int16_t bar);
void SetScrollRange(HWND hwnd, int16_t bar, int16_t minPos, int16_t maxPos, BOOL redraw);
void GetScrollRange(HWND hwnd, int16_t bar, int16_t* minPos, int16_t* maxPos);

// --- Sounds and message boxes ---
void MessageBeep(UINT type);
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// --- Clipboard (plain text, lines ended by CR LF) ---
BOOL OpenClipboard(HWND owner);  // FALSE while another window has it open
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL SetClipboardText(const char* text);  // replaces the content; the clipboard keeps a copy
// Length of the text (copied into buffer, NUL-terminated, when one is given); -1 when
// the clipboard is not open or holds no text.
int32_t GetClipboardText(char* buffer, int32_t size);
// The desktop's primary selection (X11's PRIMARY: what was last selected with the mouse,
// pasted with the middle button), apart from the clipboard and without opening it.
// Lines end in CR LF here as on the clipboard. The getter is GetClipboardText's.
BOOL SetPrimarySelection(const char* text);
int32_t GetPrimarySelection(char* buffer, int32_t size);

// --- Files (the _lopen family over POSIX descriptors) ---
constexpr int16_t OF_READ = 0x0000;
constexpr int16_t OF_WRITE = 0x0001;
constexpr int16_t OF_READWRITE = 0x0002;
constexpr int16_t OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int16_t OF_SHARE_DENY_WRITE = 0x0020;
HFILE _lopen(const char* path, int16_t mode);
HFILE _lcreat(const char* path, int16_t attribute);
UINT _lread(HFILE file, void* buffer, UINT count);
UINT _lwrite(HFILE file, const void* buffer, UINT count);
LONG _llseek(HFILE file, LONG offset, int16_t origin);
HFILE _lclose(HFILE file);

// --- Profile files (bracketed sections of key=value lines) ---
// A bare file name is taken in the profile directory (default: the working directory).
void SetProfileDirectory(const char* dir);
// The key's number (a leading decimal, as 16 bits), the default when there is none.
int16_t GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue, const char* file);
// The key's text, else the default, cut to size - 1 characters; the length copied.
int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                int16_t size, const char* file);
// Sets the key (a null value deletes it, a null key the section). The file is written
// whole as a new file renamed over the old; FALSE with errno set when that failed,
// and the old file is then as it was.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// --- Modules ---
HINSTANCE GetCurrentInstance();                            // the instance handle of the calling program
HINSTANCE GetModuleInstance(const void* addressInModule);  // of the file holding that address
int16_t GetModuleFileName(HINSTANCE instance, char* buffer, int16_t size);
// The directory of the runtime library, where its companions lie too (the comm control
// library, the transfer server, the modem list, the Qt module): the build's bin/ or
// the installed library directory. The length copied, 0 when it does not fit.
int16_t GetRuntimeDirectory(char* buffer, int16_t size);
HMODULE LoadLibrary(const char* path);
void FreeLibrary(HMODULE module);
void* GetProcAddress(HMODULE module, UINT ordinal);
// The platform version: major in the low byte, minor in the high byte (3.10: 0x0A03).
WORD GetVersion();

// --- Dialogs, controls, menus and common dialogs ---
#include "orvplat/dialogs.h"

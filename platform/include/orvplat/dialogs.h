// Dialogs, controls, menus, accelerators and the common dialogs of the runtime.
// Included by orvplat/win.h; product code does not include it on its own.
#pragma once
#include <cstddef>

#include "orvplat/types.h"

using HACCEL = uint16_t;
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

// --- Messages ---
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_CTLCOLOR = 0x0019;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
// A click on a button as a whole (the backend reports one when the user clicks a
// native button; the driver sends one).
constexpr UINT BM_CLICK = 0x00F5;

constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// --- Window styles used by dialogs ---
constexpr LONG WS_DISABLED = 0x08000000L;
constexpr LONG WS_DLGFRAME = 0x00400000L;
constexpr LONG WS_GROUP = 0x00020000L;
constexpr LONG WS_TABSTOP = 0x00010000L;
constexpr LONG WS_MINIMIZEBOX = 0x00020000L;
constexpr LONG DS_MODALFRAME = 0x0080L;
constexpr LONG DS_SETFONT = 0x0040L;
constexpr int16_t SW_MINIMIZE = 6;
constexpr int16_t SW_RESTORE = 9;
BOOL IsIconic(HWND hwnd);  // minimized

// --- Buttons ---
constexpr LONG BS_PUSHBUTTON = 0x00L;
constexpr LONG BS_DEFPUSHBUTTON = 0x01L;
constexpr LONG BS_CHECKBOX = 0x02L;
constexpr LONG BS_AUTOCHECKBOX = 0x03L;
constexpr LONG BS_RADIOBUTTON = 0x04L;
constexpr LONG BS_3STATE = 0x05L;
constexpr LONG BS_AUTO3STATE = 0x06L;
constexpr LONG BS_GROUPBOX = 0x07L;
constexpr LONG BS_AUTORADIOBUTTON = 0x09L;
constexpr LONG BS_OWNERDRAW = 0x0BL;
constexpr LONG BS_LEFTTEXT = 0x20L;
constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_GETSTATE = WM_USER + 2;
constexpr UINT BM_SETSTATE = WM_USER + 3;
constexpr UINT BM_SETSTYLE = WM_USER + 4;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;

// --- Static controls ---
constexpr LONG SS_LEFT = 0x00L;
constexpr LONG SS_CENTER = 0x01L;
constexpr LONG SS_RIGHT = 0x02L;
constexpr LONG SS_ICON = 0x03L;
constexpr LONG SS_BLACKRECT = 0x04L;
constexpr LONG SS_GRAYRECT = 0x05L;
constexpr LONG SS_WHITERECT = 0x06L;
constexpr LONG SS_BLACKFRAME = 0x07L;
constexpr LONG SS_GRAYFRAME = 0x08L;
constexpr LONG SS_WHITEFRAME = 0x09L;
constexpr LONG SS_SIMPLE = 0x0BL;
constexpr LONG SS_LEFTNOWORDWRAP = 0x0CL;
constexpr LONG SS_OWNERDRAW = 0x0DL;  // a panel its dialog draws (WM_DRAWITEM)
constexpr LONG SS_NOPREFIX = 0x80L;

// --- Edit controls (single line) ---
constexpr LONG ES_LEFT = 0x0000L;
constexpr LONG ES_CENTER = 0x0001L;
constexpr LONG ES_RIGHT = 0x0002L;
constexpr LONG ES_UPPERCASE = 0x0008L;
constexpr LONG ES_LOWERCASE = 0x0010L;
constexpr LONG ES_PASSWORD = 0x0020L;
constexpr LONG ES_AUTOHSCROLL = 0x0080L;
constexpr LONG ES_READONLY = 0x0800L;
constexpr UINT EM_GETSEL = WM_USER + 0;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT EM_SETREADONLY = WM_USER + 31;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_MAXTEXT = 0x0501;

// --- List boxes ---
constexpr LONG LBS_NOTIFY = 0x0001L;
constexpr LONG LBS_SORT = 0x0002L;
constexpr LONG LBS_NOREDRAW = 0x0004L;
constexpr LONG LBS_MULTIPLESEL = 0x0008L;
constexpr LONG LBS_OWNERDRAWFIXED = 0x0010L;
constexpr LONG LBS_HASSTRINGS = 0x0040L;
constexpr LONG LBS_USETABSTOPS = 0x0080L;
constexpr LONG LBS_WANTKEYBOARDINPUT = 0x0400L;
constexpr LONG LBS_EXTENDEDSEL = 0x0800L;
constexpr LONG LBS_STANDARD = 0x00A00003L;  // notify, sort, vertical bar, border
constexpr UINT LB_ADDSTRING = WM_USER + 1;
constexpr UINT LB_INSERTSTRING = WM_USER + 2;
constexpr UINT LB_DELETESTRING = WM_USER + 3;
constexpr UINT LB_RESETCONTENT = WM_USER + 5;
constexpr UINT LB_SETSEL = WM_USER + 6;
constexpr UINT LB_SETCURSEL = WM_USER + 7;
constexpr UINT LB_GETSEL = WM_USER + 8;
constexpr UINT LB_GETCURSEL = WM_USER + 9;
constexpr UINT LB_GETTEXT = WM_USER + 10;
constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_GETCOUNT = WM_USER + 12;
constexpr UINT LB_SELECTSTRING = WM_USER + 13;
constexpr UINT LB_DIR = WM_USER + 14;
constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
constexpr UINT LB_FINDSTRING = WM_USER + 16;
constexpr UINT LB_GETSELCOUNT = WM_USER + 17;
constexpr UINT LB_GETSELITEMS = WM_USER + 18;
constexpr UINT LB_SETTABSTOPS = WM_USER + 19;
constexpr UINT LB_SETTOPINDEX = WM_USER + 24;
constexpr UINT LB_GETITEMRECT = WM_USER + 25;
constexpr UINT LB_GETITEMDATA = WM_USER + 26;
constexpr UINT LB_SETITEMDATA = WM_USER + 27;
constexpr UINT LB_SELITEMRANGE = WM_USER + 28;
constexpr UINT LB_FINDSTRINGEXACT = WM_USER + 35;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// --- Combo boxes ---
constexpr LONG CBS_SIMPLE = 0x0001L;
constexpr LONG CBS_DROPDOWN = 0x0002L;
constexpr LONG CBS_DROPDOWNLIST = 0x0003L;
constexpr LONG CBS_SORT = 0x0100L;
constexpr UINT CB_GETEDITSEL = WM_USER + 0;
constexpr UINT CB_LIMITTEXT = WM_USER + 1;
constexpr UINT CB_SETEDITSEL = WM_USER + 2;
constexpr UINT CB_ADDSTRING = WM_USER + 3;
constexpr UINT CB_DELETESTRING = WM_USER + 4;
constexpr UINT CB_DIR = WM_USER + 5;
constexpr UINT CB_GETCOUNT = WM_USER + 6;
constexpr UINT CB_GETCURSEL = WM_USER + 7;
constexpr UINT CB_GETLBTEXT = WM_USER + 8;
constexpr UINT CB_GETLBTEXTLEN = WM_USER + 9;
constexpr UINT CB_INSERTSTRING = WM_USER + 10;
constexpr UINT CB_RESETCONTENT = WM_USER + 11;
constexpr UINT CB_FINDSTRING = WM_USER + 12;
constexpr UINT CB_SELECTSTRING = WM_USER + 13;
constexpr UINT CB_SETCURSEL = WM_USER + 14;
constexpr UINT CB_SHOWDROPDOWN = WM_USER + 15;
constexpr UINT CB_GETITEMDATA = WM_USER + 16;
constexpr UINT CB_SETITEMDATA = WM_USER + 17;
constexpr UINT CB_GETDROPPEDSTATE = WM_USER + 23;
constexpr UINT CB_FINDSTRINGEXACT = WM_USER + 24;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;

// --- Dialog manager ---
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;
// GetWindowLong index of a dialog's result of its procedure.
constexpr int16_t DWL_MSGRESULT = 0;

// --- Owner-drawn items ---
constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType = 0;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = 0;
    UINT itemState = 0;
    HWND hwndItem = 0;
    HDC hDC = 0;
    RECT rcItem;
    DWORD itemData = 0;
};

// --- Dialog templates (data; see orvplat/templates in the README) ---
// One item: its class ("BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX",
// "SCROLLBAR" or a registered class), id (-1 for none), text, style (WS_CHILD and
// WS_VISIBLE are implied; WS_VISIBLE is left off with the style HIDDEN below) and
// rectangle in dialog units.
constexpr LONG DLG_HIDDEN = 0x00000001L;  // flag of DlgItem::flags: create the item hidden
struct DlgItem {
    const char* className;
    int16_t id;
    const char* text;
    LONG style;
    int16_t x, y, cx, cy;
    LONG flags = 0;
};
struct DlgTemplate {
    const char* name;  // the resource name, used in error reports and by the driver
    const char* caption;
    LONG style;
    int16_t x, y, cx, cy;
    const char* fontName;  // nullptr: the system font
    int16_t pointSize;
    const DlgItem* items;
    size_t count;
};
// Makes templates known under their name to DialogBox / CreateDialog, after checking
// them; FALSE (and a message on standard error naming the dialog and item) for a
// template with an unknown class, a repeated id or an item outside the dialog.
BOOL RegisterDialogTemplate(const DlgTemplate* dialog);
// The check alone: an empty text when the template is sound, else the reason.
int16_t CheckDialogTemplate(const DlgTemplate* dialog, char* reason, int16_t size);

int16_t DialogBoxParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int16_t result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int16_t id);
BOOL SetDlgItemText(HWND dialog, int16_t id, const char* text);
int16_t GetDlgItemText(HWND dialog, int16_t id, char* buffer, int16_t size);
BOOL SetDlgItemInt(HWND dialog, int16_t id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int16_t id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int16_t id);
BOOL CheckRadioButton(HWND dialog, int16_t firstId, int16_t lastId, int16_t checkId);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
void MapDialogRect(HWND dialog, RECT* rect);
DWORD GetDialogBaseUnits();                 // width low, height high, of the system font
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);

// Directory lists: DlgDirList fills list `listId` with the entries of `pathSpec`
// ("dir/pattern", a directory, or a pattern) and shows the directory in `staticId`;
// it changes the current directory. DDL_DRIVES adds the user's home and the mount
// points as "[-/path-]", subdirectories show as "[name]", the parent as "[..]".
constexpr UINT DDL_READWRITE = 0x0000;
constexpr UINT DDL_DIRECTORY = 0x0010;
constexpr UINT DDL_DRIVES = 0x4000;
constexpr UINT DDL_EXCLUSIVE = 0x8000;
int16_t DlgDirList(HWND dialog, char* pathSpec, int16_t listId, int16_t staticId, UINT fileType);
// The selected entry: a file name (FALSE) or a directory/place, with a trailing "/"
// (TRUE).
BOOL DlgDirSelect(HWND dialog, char* buffer, int16_t listId);

// --- Menus ---
constexpr UINT MF_INSERT = 0x0000;
constexpr UINT MF_CHANGE = 0x0080;
constexpr UINT MF_APPEND = 0x0100;
constexpr UINT MF_DELETE = 0x0200;
constexpr UINT MF_REMOVE = 0x1000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_END = 0x0080;  // the last item of a popup, in a menu template

// A menu template: items in order; a popup's items follow it up to the item flagged
// MF_END. Text may carry an accelerator after a tab ("&Copy\tCtrl+C").
struct MenuItemTemplate {
    UINT flags;
    UINT id;
    const char* text;
};
struct MenuTemplate {
    const char* name;
    const MenuItemTemplate* items;
    size_t count;
};
BOOL RegisterMenuTemplate(const MenuTemplate* menu);
HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char* text);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int16_t position);
int16_t GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int16_t position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // 0xFFFF when there is none
int16_t GetMenuString(HMENU menu, UINT item, char* buffer, int16_t size, UINT flags);
int16_t CheckMenuItem(HMENU menu, UINT item, UINT check);  // previous state, -1 none
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);   // previous state, -1 none
void DrawMenuBar(HWND hwnd);

// Accelerators: a key with modifiers that picks a command.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
struct AccelTemplate {
    const char* name;
    const ACCEL* entries;
    size_t count;
};
BOOL RegisterAcceleratorTemplate(const AccelTemplate* table);
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
int16_t TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

// --- Common dialogs ---
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = 0;
    HINSTANCE hInstance = 0;
    const char* lpstrFilter = nullptr;  // pairs of NUL-ended texts, ended by an empty one
    char* lpstrCustomFilter = nullptr;
    DWORD nMaxCustFilter = 0;
    DWORD nFilterIndex = 0;
    char* lpstrFile = nullptr;  // in: initial name; out: the full path
    DWORD nMaxFile = 0;
    char* lpstrFileTitle = nullptr;  // out: the name without its directory
    DWORD nMaxFileTitle = 0;
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    const char* lpstrDefExt = nullptr;
};
BOOL GetOpenFileName(OPENFILENAME* ofn);
BOOL GetSaveFileName(OPENFILENAME* ofn);

constexpr BYTE FIXED_PITCH = 0x01;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_MODERN = 0x30;
constexpr int16_t FW_NORMAL = 400;
constexpr int16_t FW_BOLD = 700;
struct LOGFONT {
    int16_t lfHeight = 0;
    int16_t lfWidth = 0;
    int16_t lfEscapement = 0;
    int16_t lfOrientation = 0;
    int16_t lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
struct CHOOSEFONT {
    DWORD lStructSize = sizeof(CHOOSEFONT);
    HWND hwndOwner = 0;
    HDC hDC = 0;
    LOGFONT* lpLogFont = nullptr;
    int16_t iPointSize = 0;  // out: tenths of a point
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
};
// Fixed-pitch fonts are offered first, whatever the flags say: a terminal font lines its
// columns up only in one of them. The face and height in lpLogFont are offered first.
BOOL ChooseFont(CHOOSEFONT* cf);
HFONT CreateFontIndirect(const LOGFONT* font);

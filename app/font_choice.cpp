// The terminal font: the one the user chose with Setup, Font... is kept in the
// settings file ([Settings] "Font Face" and "Font Height", written when chosen) and
// used again at the next start. After a change the main window grows, as far as the
// screen allows, to show every row and column; what still does not fit is reached
// with the control's scroll bars.
#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "library.h"

namespace {

// The default: a 10-point terminal font at the screen's 96 pixels per logical inch.
constexpr int16_t kDefaultHeight = 96 * 100 / 720;

HFONT makeFont(const char* face, int16_t height) {
    if (!face || !*face) return CreateTerminalFont(height);
    LOGFONT lf;
    lf.lfHeight = height;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirect(&lf);
}

void savedChoice(char* face, size_t size, int16_t* height) {
    GetPrivateProfileString("Settings", "Font Face", "", face, static_cast<int16_t>(size), app.iniFileName);
    *height = static_cast<int16_t>(GetPrivateProfileInt("Settings", "Font Height", kDefaultHeight, app.iniFileName));
    if (*height < 6 || *height > 72) *height = kDefaultHeight;
}

// The cell of the font, as the control measures it: the extent of "X".
SIZE cellOf(HWND control, HFONT font) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    DWORD extent = GetTextExtent(dc, "X", 1);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{static_cast<int16_t>(LOWORD(extent)), static_cast<int16_t>(HIWORD(extent))};
}

// The main window sized for the whole screen in the new cell, within the screen.
void fitWindowToScreen(HWND window, HWND control, HFONT font) {
    SIZE cell = cellOf(control, font);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    int frameW = (outer.right - outer.left) - client.right, frameH = (outer.bottom - outer.top) - client.bottom;
    int scroll = orvlib::GETSCROLLROWS(control) > 0 ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int w = orvlib::GETCOLUMNS(control) * cell.cx + scroll + frameW;
    int h = orvlib::GETROWS(control) * cell.cy + frameH;
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (w > screenW) w = screenW;
    if (h > screenH) h = screenH;
    // Only ever larger: a smaller font leaves the window as the user made it.
    if (w < outer.right - outer.left) w = outer.right - outer.left;
    if (h < outer.bottom - outer.top) h = outer.bottom - outer.top;
    int x = outer.left + w > screenW ? screenW - w : outer.left;
    int y = outer.top + h > screenH ? screenH - h : outer.top;
    MoveWindow(window, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
               static_cast<int16_t>(h), TRUE);
}

void useFont(HWND control, HFONT font) {
    HFONT old = static_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0));
    SendMessage(control, WM_SETFONT, font, TRUE);
    if (old) DeleteObject(old);
}

}  // namespace

void restoreTerminalFont(HWND control) {
    char face[32];
    int16_t height = 0;
    savedChoice(face, sizeof face, &height);
    HFONT font = makeFont(face, height);
    useFont(control, font ? font : CreateTerminalFont(kDefaultHeight));
}

void chooseTerminalFont(HWND window, HWND control) {
    LOGFONT lf;
    savedChoice(lf.lfFaceName, sizeof lf.lfFaceName, &lf.lfHeight);
    if (!lf.lfFaceName[0]) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans Mono");
    CHOOSEFONT cf;
    cf.hwndOwner = window;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;  // the current font offered first
    if (!ChooseFont(&cf)) return;
    HFONT font = CreateFontIndirect(&lf);
    if (!font) return;
    useFont(control, font);
    char height[8];
    std::snprintf(height, sizeof height, "%d", lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight);
    if (!WritePrivateProfileString("Settings", "Font Face", lf.lfFaceName, app.iniFileName) ||
        !WritePrivateProfileString("Settings", "Font Height", height, app.iniFileName))
        reportSettingsError();
    fitWindowToScreen(window, control, font);
}

// A small demonstration of the comm control: a top-level window with one control in
// the TTY emulation, text printed through it, and the screen and scroll-back it holds.
#include <cstdio>
#include <string>

#include "orvobj10.h"
#include "orvplat/win.h"

namespace {

LRESULT frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

std::string read(int32_t (*length)(HWND), int32_t (*contents)(HWND, char*, int32_t), HWND control) {
    std::string text(static_cast<size_t>(length(control)) + 1, '\0');
    text.resize(static_cast<size_t>(contents(control, text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

void show(const char* title, const std::string& text) {
    std::printf("--- %s ---\n", title);
    int row = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::printf("%3d |%s\n", row++, text.substr(at, end - at).c_str());
        at = end + 2;
    }
}

}  // namespace

int main() {
    WNDCLASS wc;
    wc.lpfnWndProc = frameProc;
    wc.lpszClassName = "OrvDemoFrame";
    RegisterClass(&wc);
    HWND frame = CreateWindow("OrvDemoFrame", "Orvane demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 500, 0, 0,
                              GetCurrentInstance(), nullptr);
    HWND control = CREATECOMMOBJECT(frame);
    if (!frame || !control) {
        std::fprintf(stderr, "orvdemo: could not create the control\n");
        return 1;
    }
    SETEMULATION(control, 1);
    SETROWS(control, 12);
    SETCOLUMNS(control, 60);
    SETSCROLLROWS(control, 20);
    ShowWindow(control, SW_SHOW);

    TERMINALPRINTSTRING(control, "Orvane comm control, TTY emulation\r\n");
    TERMINALPRINTSTRING(control, "name\tspeed\tsettings\r\n");
    TERMINALPRINTSTRING(control, "COM1\t9600\t8,n,1\r\n");
    TERMINALPRINTSTRING(control, "backspace fixes a typo: helko\b\bl\bl\blo\r\n");
    std::string wide(75, '=');
    TERMINALPRINTSTRING(control, (wide + "\r\n").c_str());  // wraps at column 60
    for (int i = 1; i <= 12; ++i)
        TERMINALPRINTSTRING(control, ("scrolling line " + std::to_string(i) + "\r\n").c_str());
    TERMINALPRINTSTRING(control, "the cursor stops here");

    std::printf("control %04u in window %04u: %d x %d, cursor at row %d, column %d\n", control, frame,
                GETCOLUMNS(control), GETROWS(control), GETCURSORROW(control), GETCURSORCOLUMN(control));
    show("scroll-back", read(GETSCROLLCONTENTSLENGTH, GETSCROLLCONTENTS, control));
    show("screen", read(GETCONTENTSLENGTH, GETCONTENTS, control));
    DESTROYCOMMOBJECT(control);
    DestroyWindow(frame);
    return 0;
}

// The list vocabulary shared by the phone directory's editor and the Dialing dialog.
#include "line_lists.h"

#include <cstring>
#include <iterator>
#include <string>

const char* const kSpeedTexts[10] = {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "128000", "256000"};
const char* const kSettingsTexts[5] = {"n,8,1", "e,7,1", "o,7,1", "m,7,1", "s,7,1"};
const char* const kEmulationTexts[4] = {"TTY", "ANSI", "VT52", "VT100"};
const char* const kDuplexTexts[2] = {"FULL", "HALF"};
const char* const kProtocolTexts[8] = {"Xmodem", "Xmodem CRC", "Xmodem 1K", "Ymodem", "Ymodem G", "Zmodem", "Kermit", "CompuServ B+"};

const LineList kLineLists[5] = {
    {kSpeedList, kSpeedTexts, std::size(kSpeedTexts)},
    {kSettingsList, kSettingsTexts, std::size(kSettingsTexts)},
    {kEmulationList, kEmulationTexts, std::size(kEmulationTexts)},
    {kDuplexList, kDuplexTexts, std::size(kDuplexTexts)},
    {kProtocolList, kProtocolTexts, std::size(kProtocolTexts)},
};

void fillLineLists(HWND dialog) {
    for (const LineList& list : kLineLists)
        for (size_t i = 0; i < list.count; ++i)
            SendDlgItemMessage(dialog, list.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.texts[i]));
}

// An exact match, so that "Xmodem" never lands on "Xmodem CRC" as a prefix search would.
int16_t selectStoredText(HWND dialog, int16_t listId, const char* text) {
    LRESULT at = SendDlgItemMessage(dialog, listId, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    int16_t index = at < 0 ? -1 : static_cast<int16_t>(at);
    SendDlgItemMessage(dialog, listId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return index;
}

void selectedText(HWND dialog, int16_t listId, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = 0;
    LRESULT at = SendDlgItemMessage(dialog, listId, CB_GETCURSEL, 0, 0);
    if (at < 0) return;
    LRESULT length = SendDlgItemMessage(dialog, listId, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
    if (length < 0) return;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, listId, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    std::strncpy(buffer, text.c_str(), size - 1);
    buffer[size - 1] = 0;
}

void showLineSettings(HWND dialog, const char* settings) {
    std::string s = settings ? settings : "";
    size_t comma = s.find(',');
    selectStoredText(dialog, kSpeedList, s.substr(0, comma).c_str());
    selectStoredText(dialog, kSettingsList, comma == std::string::npos ? "" : s.substr(comma + 1).c_str());
}

// The dialogs' list vocabulary, and reading and setting a list by its texts.
#include "line_lists.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

const char* const kSpeedTexts[10] = {"1200",  "2400",  "4800",  "9600",   "14400",
                                     "19200", "38400", "57600", "128000", "256000"};
const char* const kSettingsTexts[5] = {"n,8,1", "e,7,1", "o,7,1", "m,7,1", "s,7,1"};
// XTERM is the fifth emulation, this program's own beside the four.
const char* const kEmulationTexts[5] = {"TTY", "ANSI", "VT52", "VT100", "XTERM"};
const char* const kDuplexTexts[2] = {"FULL", "HALF"};
const char* const kProtocolTexts[8] = {"Xmodem",   "Xmodem CRC", "Xmodem 1K", "Ymodem",
                                       "Ymodem G", "Zmodem",     "Kermit",    "CompuServ B+"};

const LineList kLineLists[5] = {
    {kSpeedList, kSpeedTexts, std::size(kSpeedTexts)},
    {kSettingsList, kSettingsTexts, std::size(kSettingsTexts)},
    {kEmulationList, kEmulationTexts, std::size(kEmulationTexts)},
    {kDuplexList, kDuplexTexts, std::size(kDuplexTexts)},
    {kProtocolList, kProtocolTexts, std::size(kProtocolTexts)},
};

namespace {

const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4"};
const char* const kHandshakes[] = {"None", "Xon/Xoff", "Hardware", "Both"};
const char* const kProtocols[] = {"Xmodem",   "Xmodem CRC", "Xmodem 1K", "Ymodem Batch",
                                  "Ymodem G", "Zmodem",     "Kermit",    "Compuserv B+"};

bool isCombo(HWND dialog, int16_t id) {
    char name[16] = {};
    GetClassName(GetDlgItem(dialog, id), name, sizeof name);
    return strcasecmp(name, "COMBOBOX") == 0;
}

}  // namespace

const TextList kPortChoices{kPorts, std::size(kPorts)};
const TextList kSpeedChoices{kSpeedTexts, std::size(kSpeedTexts)};
const TextList kLineSettingsChoices{kSettingsTexts, std::size(kSettingsTexts)};
const TextList kHandshakingChoices{kHandshakes, std::size(kHandshakes)};
const TextList kProtocolChoices{kProtocols, std::size(kProtocols)};

void fillList(HWND dialog, int16_t id, const TextList& list) {
    UINT add = isCombo(dialog, id) ? CB_ADDSTRING : LB_ADDSTRING;
    for (size_t i = 0; i < list.count; ++i)
        SendDlgItemMessage(dialog, id, add, 0, reinterpret_cast<LPARAM>(list.items[i]));
}

int16_t selectText(HWND dialog, int16_t id, const char* text) {
    bool combo = isCombo(dialog, id);
    int16_t count = static_cast<int16_t>(SendDlgItemMessage(dialog, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
    int16_t found = -1;
    for (int16_t i = 0; i < count && found < 0; ++i) {
        int16_t length =
            static_cast<int16_t>(SendDlgItemMessage(dialog, id, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, i, 0));
        if (length < 0) continue;
        std::string item(static_cast<size_t>(length) + 1, '\0');
        SendDlgItemMessage(dialog, id, combo ? CB_GETLBTEXT : LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        if (strcasecmp(item.c_str(), text) == 0) found = i;
    }
    SendDlgItemMessage(dialog, id, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    return found;
}

int16_t selectedItem(HWND dialog, int16_t id) {
    LRESULT at = SendDlgItemMessage(dialog, id, isCombo(dialog, id) ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    return at < 0 ? -1 : static_cast<int16_t>(at);
}

void selectedText(HWND dialog, int16_t id, char* text, size_t size) {
    text[0] = 0;
    int16_t at = selectedItem(dialog, id);
    if (at < 0 || size == 0) return;
    bool combo = isCombo(dialog, id);
    int16_t length =
        static_cast<int16_t>(SendDlgItemMessage(dialog, id, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, at, 0));
    if (length < 0) return;
    std::string item(static_cast<size_t>(length) + 1, '\0');
    SendDlgItemMessage(dialog, id, combo ? CB_GETLBTEXT : LB_GETTEXT, at, reinterpret_cast<LPARAM>(item.data()));
    item.resize(std::min(static_cast<size_t>(length), size - 1));
    std::memcpy(text, item.c_str(), item.size() + 1);
}

void fillLineLists(HWND dialog) {
    for (const LineList& list : kLineLists)
        for (size_t i = 0; i < list.count; ++i)
            SendDlgItemMessage(dialog, list.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.texts[i]));
}

void showLineSettings(HWND dialog, const char* settings) {
    std::string s = settings ? settings : "";
    size_t comma = s.find(',');
    selectText(dialog, kSpeedList, s.substr(0, comma).c_str());
    selectText(dialog, kSettingsList, comma == std::string::npos ? "" : s.substr(comma + 1).c_str());
}

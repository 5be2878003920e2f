// The modem list file "MODEM.LST" beside the library, and the exports that load, set
// and read the control's modem definition and list the known modems. The file is
// opened and closed within each call; nothing of it is kept.
#include <cstdio>
#include <cstring>
#include <string>

#include "../control/library_internal.h"
#include "modem.h"
#include "orvplat/win.h"

namespace orvobj {

namespace {

constexpr const char* kModemListName = "MODEM.LST";
constexpr const char* kBuiltInModemName = "Hayes Compatible";

std::string& pathOverride() {
    static std::string path;
    return path;
}

// Reads the list file line by line through a block buffer, a line being at most
// kModemLineMax characters with its line end.
struct ModemListFile {
    HFILE file = HFILE_ERROR;
    char block[512];
    size_t start = 0, end = 0;
    bool eof = false;

    bool open() {
        char path[4096];
        modemListPath(path, sizeof path);
        file = _lopen(path, OF_READ);
        return file != HFILE_ERROR;
    }
    ~ModemListFile() {
        if (file != HFILE_ERROR) _lclose(file);
    }
    // Keeps at least one whole line in the block while the file has more.
    void refill() {
        if (eof || end - start > kModemLineMax) return;
        std::memmove(block, block + start, end - start);
        end -= start;
        start = 0;
        while (!eof && end < sizeof block) {
            UINT got = _lread(file, block + end, static_cast<UINT>(sizeof block - end));
            if (got == 0 || got == static_cast<UINT>(-1)) eof = true;
            else end += got;
        }
    }
    // The next line into line (kModemLineMax + 1 bytes); false at the end of the file.
    bool next(char* line) {
        refill();
        size_t n = takeModemLine(block + start, end - start, line);
        start += n;
        return n > 0;
    }
};

}  // namespace

void overrideModemListPath(const char* path) { pathOverride() = path ? path : ""; }

// Composed in the caller's buffer, without allocating: an exception must not leave
// the exports that read the list.
void modemListPath(char* buffer, size_t size) {
    const std::string& path = pathOverride();
    if (!path.empty()) {
        std::snprintf(buffer, size, "%s", path.c_str());
        return;
    }
    char module[4096];
    GetModuleFileName(library().instance, module, sizeof module);
    const char* slash = std::strrchr(module, '/');
    int directory = slash ? static_cast<int>(slash - module + 1) : 0;
    std::snprintf(buffer, size, "%.*s%s", directory, module, kModemListName);
}

}  // namespace orvobj

using orvobj::CommObject, orvobj::ModemListFile, orvobj::fieldName, orvobj::findCommObject;
using orvobj::formatModemDefinition, orvobj::kBuiltInModemLine, orvobj::kBuiltInModemName;
using orvobj::library, orvobj::modemField, orvobj::modemNameLength, orvobj::storeModemLine;

ORVAPI int16_t LOADMODEMOPTIONS(HWND control, int16_t line) {
    CommObject* o = findCommObject(control);
    if (!o || line < 0) return 0;
    if (line == 0) {
        storeModemLine(o, kBuiltInModemLine);
        return 1;
    }
    ModemListFile list;
    if (!list.open()) return 0;
    char* text = library().modemLineBuffer[0];
    for (int16_t k = 1; k <= line; ++k)
        if (!list.next(text)) return 0;  // the file ends before that line
    storeModemLine(o, text);
    return 1;
}

ORVAPI void SETMODEMOPTIONS(HWND control, const char* text) {
    CommObject* o = findCommObject(control);
    if (!o || !text) return;
    storeModemLine(o, text);
}

ORVAPI int16_t GETMODEMOPTIONS(HWND control, char* buffer) {
    CommObject* o = findCommObject(control);
    if (!o || !buffer) return 0;
    return formatModemDefinition(o->modem.modemOptions, buffer);
}

ORVAPI int16_t FILLLISTWITHMODEMNAMES(HWND control, HWND list) {
    CommObject* o = findCommObject(control);
    if (!o) return 0;
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kBuiltInModemName));
    ModemListFile file;
    if (!file.open()) return 0;
    char* line = library().modemLineBuffer[0];
    char* name = library().modemLineBuffer[1];
    for (int32_t k = 1; file.next(line); ++k) {
        size_t n = modemNameLength(line);
        std::memcpy(name, line, n);
        name[n] = 0;
        LRESULT index = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        if (index >= 0) SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(k));
    }
    // The record is looked up again: the list's owner ran code for every item.
    if (!(o = findCommObject(control))) return 1;
    SendMessage(list, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                reinterpret_cast<LPARAM>(modemField(o->modem.modemOptions, fieldName)));
    return 1;
}

// Accelerator tables: a key with its modifiers picks a command, unless that command's
// menu item is greyed.
#include <strings.h>

#include <vector>

#include "menu_internal.h"

namespace {

struct Table {
    const AccelTemplate* tmpl;
};
std::vector<Table> tables(1);  // handle 0 is none

bool modifiersMatch(BYTE fVirt) {
    bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(0x12) < 0;
    return shift == ((fVirt & FSHIFT) != 0) && control == ((fVirt & FCONTROL) != 0) && alt == ((fVirt & FALT) != 0);
}

}  // namespace

BOOL RegisterAcceleratorTemplate(const AccelTemplate* table) {
    if (!table || !table->name || (table->count && !table->entries)) return FALSE;
    for (Table& t : tables)
        if (t.tmpl && strcasecmp(t.tmpl->name, table->name) == 0) {
            t.tmpl = table;
            return TRUE;
        }
    tables.push_back(Table{table});
    return TRUE;
}

HACCEL LoadAccelerators(HINSTANCE, const char* name) {
    for (size_t i = 1; i < tables.size(); ++i)
        if (name && strcasecmp(tables[i].tmpl->name, name) == 0) return static_cast<HACCEL>(i);
    return 0;
}

int16_t TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !table || table >= tables.size() || !IsWindow(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    const AccelTemplate& t = *tables[table].tmpl;
    for (size_t i = 0; i < t.count; ++i) {
        const ACCEL& a = t.entries[i];
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam || !modifiersMatch(a.fVirt)) continue;
        int state = orv::menuCommandState(hwnd, a.cmd);
        if (state >= 0 && (state & (MF_GRAYED | MF_DISABLED))) return 1;  // eaten, as a greyed item is
        SendMessage(hwnd, WM_COMMAND, a.cmd, MAKELONG(0, 1));
        return 1;
    }
    return 0;
}

// Menus: bars and popups of items with ids, check marks, grey states and separators,
// kept in the runtime; the backend shows a window's bar (menuView) and reports a pick
// as the window's WM_COMMAND.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "../core/runtime.h"
#include "menu_internal.h"

namespace orv {
namespace {

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    HMENU popup = 0;
};
struct Menu {
    bool used = false;
    std::vector<MenuItem> items;
    HMENU parent = 0;
};

std::vector<Menu> menus(1);  // handle 0 is none
std::unordered_map<HWND, HMENU> windowMenus;
std::vector<const MenuTemplate*> templates;

Menu* findMenu(HMENU h) { return h && h < menus.size() && menus[h].used ? &menus[h] : nullptr; }

HMENU newMenu() {
    for (size_t i = 1; i < menus.size(); ++i)
        if (!menus[i].used) {
            menus[i] = Menu{};
            menus[i].used = true;
            return static_cast<HMENU>(i);
        }
    if (menus.size() >= 65535) return 0;
    menus.push_back(Menu{});
    menus.back().used = true;
    return static_cast<HMENU>(menus.size() - 1);
}

// The item that `item` names: a position, or a command id searched through popups.
MenuItem* locate(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr) {
    Menu* m = findMenu(menu);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return nullptr;
        if (owner) *owner = menu;
        return &m->items[item];
    }
    for (MenuItem& i : m->items) {
        if (!(i.flags & MF_POPUP) && !(i.flags & MF_SEPARATOR) && i.id == item) {
            if (owner) *owner = menu;
            return &i;
        }
        if (i.flags & MF_POPUP)
            if (MenuItem* found = locate(i.popup, item, flags, owner)) return found;
    }
    return nullptr;
}

HMENU rootOf(HMENU menu) {
    while (Menu* m = findMenu(menu)) {
        if (!m->parent) break;
        menu = m->parent;
    }
    return menu;
}

void changed(HMENU menu) {
    HMENU root = rootOf(menu);
    for (auto& [hwnd, m] : windowMenus)
        if (m == root) backend().menuChanged(hwnd);
}

// Builds one level from the template, from *pos up to the item flagged MF_END.
HMENU build(const MenuTemplate& t, size_t* pos, HMENU parent) {
    HMENU h = newMenu();
    if (!h) return 0;
    menus[h].parent = parent;
    while (*pos < t.count) {
        const MenuItemTemplate& it = t.items[(*pos)++];
        MenuItem item;
        item.flags = it.flags & ~MF_END;
        item.id = it.id;
        item.text = it.text ? it.text : "";
        if (it.flags & MF_POPUP) item.popup = build(t, pos, h);
        menus[h].items.push_back(item);
        if (it.flags & MF_END) break;
    }
    return h;
}

void viewOf(HMENU menu, std::vector<MenuItemView>* out) {
    Menu* m = findMenu(menu);
    if (!m) return;
    for (const MenuItem& i : m->items) {
        MenuItemView v;
        v.id = i.id;
        v.text = i.text;
        v.popup = (i.flags & MF_POPUP) != 0;
        v.separator = (i.flags & MF_SEPARATOR) != 0;
        v.checked = (i.flags & MF_CHECKED) != 0;
        v.enabled = !(i.flags & (MF_GRAYED | MF_DISABLED));
        if (v.popup) viewOf(i.popup, &v.items);
        out->push_back(std::move(v));
    }
}

}  // namespace

bool menuView(HWND hwnd, std::vector<MenuItemView>* bar) {
    auto it = windowMenus.find(hwnd);
    if (!bar || it == windowMenus.end()) return false;
    bar->clear();
    viewOf(it->second, bar);
    return true;
}

int menuCommandState(HWND hwnd, UINT id) {
    auto it = windowMenus.find(hwnd);
    if (it == windowMenus.end()) return -1;
    MenuItem* item = locate(it->second, id, MF_BYCOMMAND);
    if (!item) return -1;
    return static_cast<int>(item->flags);
}

void forgetWindowMenu(HWND hwnd) { windowMenus.erase(hwnd); }

}  // namespace orv

using namespace orv;

BOOL RegisterMenuTemplate(const MenuTemplate* menu) {
    if (!menu || !menu->name || (menu->count && !menu->items)) return FALSE;
    for (const MenuTemplate*& t : templates)
        if (strcasecmp(t->name, menu->name) == 0) {
            t = menu;
            return TRUE;
        }
    templates.push_back(menu);
    return TRUE;
}

HMENU LoadMenu(HINSTANCE, const char* name) {
    for (const MenuTemplate* t : templates)
        if (name && strcasecmp(t->name, name) == 0) {
            size_t pos = 0;
            return build(*t, &pos, 0);
        }
    std::fprintf(stderr, "orvplat: no menu template \"%s\"\n", name ? name : "");
    return 0;
}

HMENU CreateMenu() { return newMenu(); }
HMENU CreatePopupMenu() { return newMenu(); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = findMenu(menu);
    if (!m) return FALSE;
    std::vector<MenuItem> items = m->items;
    for (const MenuItem& i : items)
        if (i.flags & MF_POPUP) DestroyMenu(i.popup);
    menus[menu] = Menu{};
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT idOrPopup, const char* text) {
    Menu* m = findMenu(menu);
    if (!m) return FALSE;
    MenuItem item;
    item.flags = flags & ~MF_END;
    item.text = text ? text : "";
    if (flags & MF_POPUP) {
        item.popup = static_cast<HMENU>(idOrPopup);
        if (Menu* sub = findMenu(item.popup)) sub->parent = menu;
    } else {
        item.id = idOrPopup;
    }
    m->items.push_back(item);
    changed(menu);
    return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    if (!IsWindow(hwnd) || (menu && !findMenu(menu))) return FALSE;
    if (menu) windowMenus[hwnd] = menu;
    else windowMenus.erase(hwnd);
    backend().menuChanged(hwnd);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    auto it = windowMenus.find(hwnd);
    return it == windowMenus.end() ? 0 : it->second;
}

HMENU GetSubMenu(HMENU menu, int16_t position) {
    Menu* m = findMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0;
    const MenuItem& i = m->items[static_cast<size_t>(position)];
    return (i.flags & MF_POPUP) ? i.popup : 0;
}

int16_t GetMenuItemCount(HMENU menu) {
    Menu* m = findMenu(menu);
    return m ? static_cast<int16_t>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int16_t position) {
    Menu* m = findMenu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFF;
    const MenuItem& i = m->items[static_cast<size_t>(position)];
    return (i.flags & MF_POPUP) ? 0xFFFF : i.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MenuItem* i = locate(menu, item, flags);
    return i ? (i->flags & (MF_CHECKED | MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)) : 0xFFFF;
}

int16_t GetMenuString(HMENU menu, UINT item, char* buffer, int16_t size, UINT flags) {
    MenuItem* i = locate(menu, item, flags);
    if (!i || !buffer || size <= 0) return 0;
    size_t n = std::min(i->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, i->text.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

int16_t CheckMenuItem(HMENU menu, UINT item, UINT check) {
    HMENU owner = 0;
    MenuItem* i = locate(menu, item, check & MF_BYPOSITION, &owner);
    if (!i) return -1;
    int16_t old = static_cast<int16_t>(i->flags & MF_CHECKED);
    i->flags = (i->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    changed(owner);
    return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU owner = 0;
    MenuItem* i = locate(menu, item, enable & MF_BYPOSITION, &owner);
    if (!i) return -1;
    BOOL old = static_cast<BOOL>(i->flags & (MF_GRAYED | MF_DISABLED));
    i->flags = (i->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    changed(owner);
    return old;
}

void DrawMenuBar(HWND hwnd) { backend().menuChanged(hwnd); }

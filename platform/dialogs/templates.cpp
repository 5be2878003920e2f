// Dialog templates: registered by name and checked, so that a mistake in a layout
// table is reported with the dialog and item it concerns.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_internal.h"

namespace orv {
namespace {

std::vector<const DlgTemplate*>& registered() {
    static std::vector<const DlgTemplate*> list;
    return list;
}

// The height a combo box has when closed; the rest of its rectangle is its list.
constexpr int16_t kClosedComboHeight = 12;

std::string itemName(const DlgItem& item, size_t index) {
    char name[96];
    std::snprintf(name, sizeof name, "item %zu (id %d, \"%.40s\")", index + 1, item.id, item.text ? item.text : "");
    return name;
}

std::string checkItems(const DlgTemplate& d) {
    for (size_t i = 0; i < d.count; ++i) {
        const DlgItem& item = d.items[i];
        if (!item.className || !GetClassInfo(0, item.className, nullptr))
            return itemName(item, i) + ": unknown class \"" + (item.className ? item.className : "") + "\"";
        for (size_t j = 0; j < i; ++j)
            if (item.id != -1 && d.items[j].id == item.id)
                return itemName(item, i) + ": id repeated from " + itemName(d.items[j], j);
        int16_t cy = strcasecmp(item.className, "COMBOBOX") == 0 ? std::min(item.cy, kClosedComboHeight) : item.cy;
        if (item.cx < 0 || item.cy < 0 || item.x < 0 || item.y < 0 || item.x + item.cx > d.cx || item.y + cy > d.cy)
            return itemName(item, i) + ": outside the dialog";
    }
    return {};
}

}  // namespace

std::string templateProblem(const DlgTemplate* d) {
    registerControlClasses();
    if (!d || !d->name || !*d->name) return "a dialog template without a name";
    if (d->count && !d->items) return "no items";
    std::string problem = checkItems(*d);
    if (problem.empty()) return {};
    return "dialog \"" + std::string(d->name) + "\": " + problem;
}

const DlgTemplate* findDialogTemplate(const char* name) {
    if (!name) return nullptr;
    for (const DlgTemplate* d : registered())
        if (strcasecmp(d->name, name) == 0) return d;
    return nullptr;
}

}  // namespace orv

using namespace orv;

int16_t CheckDialogTemplate(const DlgTemplate* dialog, char* reason, int16_t size) {
    std::string problem = templateProblem(dialog);
    if (reason && size > 0) {
        size_t n = std::min(problem.size(), static_cast<size_t>(size - 1));
        std::memcpy(reason, problem.data(), n);
        reason[n] = 0;
    }
    return static_cast<int16_t>(problem.size());
}

BOOL RegisterDialogTemplate(const DlgTemplate* dialog) {
    std::string problem = templateProblem(dialog);
    if (!problem.empty()) {
        std::fprintf(stderr, "orvplat: %s\n", problem.c_str());
        return FALSE;
    }
    auto& list = registered();
    for (const DlgTemplate*& d : list)
        if (strcasecmp(d->name, dialog->name) == 0) {
            d = dialog;
            return TRUE;
        }
    list.push_back(dialog);
    return TRUE;
}

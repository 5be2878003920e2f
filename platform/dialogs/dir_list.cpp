// Directory lists in dialogs. On this system there are no drive letters: in their
// place the list offers the user's home and the mounted file systems.
#include <dirent.h>
#include <fnmatch.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../controls/control_state.h"
#include "dialog_internal.h"

namespace orv {
namespace {

constexpr size_t kPathMax = 141;  // the callers' path buffers

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Patterns of this platform's programs are upper case ("*.SCR"); files here are
// mostly lower case: the match ignores case.
bool matches(const char* pattern, const char* name) {
    return fnmatch(pattern, name, FNM_CASEFOLD | FNM_PERIOD) == 0 || std::strcmp(pattern, "*.*") == 0;
}

std::vector<std::string> places() {
    std::vector<std::string> out;
    if (const char* home = std::getenv("HOME"); home && *home) out.push_back(home);
    if (FILE* f = setmntent("/proc/self/mounts", "re")) {
        while (mntent* m = getmntent(f)) {
            std::string dir = m->mnt_dir;
            // Only the places a user keeps files: the root and what is mounted for media.
            bool wanted =
                dir == "/" || dir.rfind("/media/", 0) == 0 || dir.rfind("/mnt", 0) == 0 || dir.rfind("/home", 0) == 0;
            if (wanted && std::find(out.begin(), out.end(), dir) == out.end()) out.push_back(dir);
        }
        endmntent(f);
    }
    return out;
}

void add(HWND list, const std::string& text) {
    UINT message =
        controlState(list) && controlState(list)->kind == ControlView::ComboBox ? CB_ADDSTRING : LB_ADDSTRING;
    SendMessage(list, message, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Splits "dir/pattern" (either part may be missing) into a directory and a pattern.
void splitSpec(const std::string& spec, std::string* dir, std::string* pattern) {
    if (spec.empty()) {
        *dir = ".";
        *pattern = "*";
        return;
    }
    if (isDirectory(spec)) {
        *dir = spec;
        *pattern = "*";
        return;
    }
    size_t slash = spec.rfind('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *pattern = spec;
    } else {
        *dir = slash == 0 ? "/" : spec.substr(0, slash);
        *pattern = spec.substr(slash + 1);
        if (pattern->empty()) *pattern = "*";
    }
}

}  // namespace

int16_t addDirectoryEntries(HWND list, UINT fileType, const char* patternText) {
    std::string pattern = patternText && *patternText ? patternText : "*";
    std::vector<std::string> files, dirs;
    char cwd[4096];
    bool atRoot = getcwd(cwd, sizeof cwd) && std::strcmp(cwd, "/") == 0;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name == ".") continue;
            bool dir = isDirectory(name);
            if (dir && (fileType & DDL_DIRECTORY)) {
                if (name != ".." || !atRoot) dirs.push_back("[" + name + "]");
            } else if (!dir && !(fileType & DDL_EXCLUSIVE) && name != ".." && matches(pattern.c_str(), name.c_str())) {
                files.push_back(name);
            }
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (const std::string& f : files) add(list, f);
    for (const std::string& d : dirs) add(list, d);
    if (fileType & DDL_DRIVES)
        for (const std::string& p : places()) add(list, "[-" + p + "-]");
    return static_cast<int16_t>(SendMessage(list, LB_GETCOUNT, 0, 0));
}

}  // namespace orv

using namespace orv;

int16_t DlgDirList(HWND dialog, char* pathSpec, int16_t listId, int16_t staticId, UINT fileType) {
    std::string dir, pattern;
    splitSpec(pathSpec ? pathSpec : "", &dir, &pattern);
    if (chdir(dir.c_str()) != 0) return FALSE;
    // The caller's buffer gets the pattern alone back, as the classic call leaves it.
    if (pathSpec) {
        std::strncpy(pathSpec, pattern.c_str(), kPathMax - 1);
        pathSpec[std::min(pattern.size(), kPathMax - 1)] = 0;
    }
    if (staticId) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) SetDlgItemText(dialog, staticId, cwd);
    }
    if (listId) {
        HWND list = GetDlgItem(dialog, listId);
        if (!list) return FALSE;
        bool combo = controlState(list) && controlState(list)->kind == ControlView::ComboBox;
        SendMessage(list, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        addDirectoryEntries(list, fileType, pattern.c_str());
    }
    return TRUE;
}

BOOL DlgDirSelect(HWND dialog, char* buffer, int16_t listId) {
    if (buffer) buffer[0] = 0;
    HWND list = GetDlgItem(dialog, listId);
    if (!list || !buffer) return FALSE;
    int16_t at = static_cast<int16_t>(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (at < 0) return FALSE;
    int16_t len = static_cast<int16_t>(SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0));
    if (len < 0) return FALSE;
    std::string text(static_cast<size_t>(len), '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text.data()));
    bool place = false;
    if (text.size() >= 4 && text.rfind("[-", 0) == 0 && text.compare(text.size() - 2, 2, "-]") == 0) {
        text = text.substr(2, text.size() - 4);
        place = true;
    } else if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        place = true;
    }
    if (place && text.back() != '/') text += '/';
    size_t n = std::min(text.size(), kPathMax - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return place ? TRUE : FALSE;
}

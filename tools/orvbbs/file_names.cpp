#include "file_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace orvbbs {

bool plainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxFileName || name[0] == '.' || name[0] == '-') return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '.' || c == '_' || c == '-' || c == '+')) return false;
    }
    return true;
}

std::vector<std::string> listFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (plainFileName(e->d_name) && isBoardFile(dir, e->d_name)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool isBoardFile(const std::string& dir, const std::string& name) {
    if (!plainFileName(name)) return false;
    struct stat st {};
    return lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace orvbbs

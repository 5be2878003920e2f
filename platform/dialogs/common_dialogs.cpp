// The file-open, file-save and font dialogs: shown by the backend, waited for by the
// runtime. The overwrite question on save is the runtime's own message box, so that
// it looks and records the same on every backend.
#include <sys/stat.h>

#include <cstring>

#include "dialog_internal.h"

namespace orv {
namespace {

std::vector<std::pair<std::string, std::string>> parseFilters(const char* filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    while (*filter) {
        std::string name = filter;
        filter += name.size() + 1;
        if (!*filter) break;
        std::string patterns = filter;
        filter += patterns.size() + 1;
        out.emplace_back(name, patterns);
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Copies into a caller's buffer of `size` bytes; false when it does not fit.
bool copyOut(char* buffer, DWORD size, const std::string& text) {
    if (!buffer || size == 0) return true;
    if (text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

BOOL fileDialog(OPENFILENAME* ofn, bool save) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    ModalRequest r;
    r.kind = save ? ModalRequest::SaveFile : ModalRequest::OpenFile;
    r.owner = ofn->hwndOwner;
    r.caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    r.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "";
    r.initialName = std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    r.filters = parseFilters(ofn->lpstrFilter);
    for (;;) {
        ModalAnswer a = runModal(r);
        if (a.code == 0 || a.text.empty()) return FALSE;
        std::string path = a.text;
        if (ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find('.', path.rfind('/') + 1) == std::string::npos)
            path += std::string(".") + ofn->lpstrDefExt;
        if ((ofn->Flags & OFN_FILEMUSTEXIST) && !save && !exists(path)) {
            MessageBox(ofn->hwndOwner,
                       (path + "\nFile not found.\nPlease verify the correct file name was given.").c_str(),
                       r.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !exists(directoryOf(path))) {
            MessageBox(ofn->hwndOwner,
                       (path + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(),
                       r.caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists(path) &&
            MessageBox(ofn->hwndOwner, (path + " already exists.\nDo you want to replace it?").c_str(),
                       r.caption.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            continue;
        if (!copyOut(ofn->lpstrFile, ofn->nMaxFile, path)) return FALSE;
        size_t slash = path.rfind('/');
        std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
        if (ofn->lpstrFileTitle && !copyOut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, title)) return FALSE;
        ofn->nFileOffset = static_cast<WORD>(slash == std::string::npos ? 0 : slash + 1);
        size_t dot = title.rfind('.');
        ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? 0 : ofn->nFileOffset + dot + 1);
        return TRUE;
    }
}

}  // namespace
}  // namespace orv

using namespace orv;

BOOL GetOpenFileName(OPENFILENAME* ofn) { return fileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return fileDialog(ofn, true); }

BOOL ChooseFont(CHOOSEFONT* cf) {
    if (!cf || !cf->lpLogFont) return FALSE;
    ModalRequest r;
    r.kind = ModalRequest::Font;
    r.owner = cf->hwndOwner;
    r.caption = "Font";
    if (cf->Flags & CF_INITTOLOGFONTSTRUCT) {
        r.fontFace = cf->lpLogFont->lfFaceName;
        r.fontHeight =
            cf->lpLogFont->lfHeight < 0 ? static_cast<int16_t>(-cf->lpLogFont->lfHeight) : cf->lpLogFont->lfHeight;
    }
    ModalAnswer a = runModal(r);
    if (a.code == 0) return FALSE;
    LOGFONT& f = *cf->lpLogFont;
    f = LOGFONT{};
    f.lfHeight = static_cast<int16_t>(-a.number);
    f.lfWeight = FW_NORMAL;
    f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strncpy(f.lfFaceName, a.text.c_str(), sizeof f.lfFaceName - 1);
    cf->iPointSize = static_cast<int16_t>(a.number * 72 * 10 / 96);
    return TRUE;
}

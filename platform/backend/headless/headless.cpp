// The headless backend: no pixels, a display list per window, scripted message
// boxes, and waits that run on poll(2) or on the virtual clock.
#include "orvplat/headless.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "../../core/runtime.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

using headless::BoxRecord;
using headless::Responder;

// Fixed stand-in metrics. The proportional system font has narrow and wide letters so
// that code which must not assume fixed pitch is tested against one.
int16_t proportionalWidth(int16_t cell, unsigned char c) {
    switch (c) {
    case 'i':
    case 'l':
    case 'j':
    case 'I':
    case '!':
    case '.':
    case ',':
    case ':':
    case ';':
    case '\'':
    case '|': return static_cast<int16_t>(cell / 2);
    case 'm':
    case 'w':
    case 'M':
    case 'W':
    case '@': return static_cast<int16_t>(cell + cell / 2);
    default: return cell;
    }
}

int16_t extentWidth(const FontSpec& font, const char* text, int16_t count) {
    int16_t cell = static_cast<int16_t>(font.height / 2);
    if (font.fixedPitch) return static_cast<int16_t>(cell * count);
    // Widths of one proportional height, kept for the height last asked.
    static int16_t tableHeight = -1;
    static int16_t widths[256];
    if (tableHeight != font.height) {
        for (int c = 0; c < 256; ++c) widths[c] = proportionalWidth(cell, static_cast<unsigned char>(c));
        tableHeight = font.height;
    }
    int width = 0;
    for (int16_t i = 0; i < count; ++i) width += widths[static_cast<unsigned char>(text[i])];
    return static_cast<int16_t>(width);
}

class HeadlessBackend final : public Backend {
public:
    const char* name() const override { return "headless"; }
    void createWindow(HWND hwnd, HWND, const RECT&, bool, const char*) override { lists_[hwnd].clear(); }
    void destroyWindow(HWND hwnd) override { lists_.erase(hwnd); }
    void placeWindow(HWND, const RECT&, bool) override {}
    void setTitle(HWND, const char*) override {}

    void draw(HWND hwnd, const DrawOp& op) override {
        if (!recording_) return;
        auto& list = lists_[hwnd];
        // A bounded list: a long run keeps its most recent operations.
        if (list.size() >= kMaxOps) list.erase(list.begin(), list.begin() + kMaxOps / 2);
        list.push_back(op);
    }
    void present(HWND, const RECT&) override {}
    bool discardsDrawing() const override { return !recording_; }

    SIZE textExtent(const FontSpec& font, const char* text, int16_t count) override {
        return SIZE{extentWidth(font, text, count), font.height};
    }

    void caretChanged(const CaretState&) override {}
    void scrollBarChanged(HWND, int16_t, const ScrollBarState&) override {}

    void waitStep(int32_t timeoutMs) override {
        int count = 0;
        const FdWatch* watches = fdWatches(&count);
        std::vector<pollfd> fds;
        std::vector<int> ids;
        for (int i = 0; i < count; ++i) {
            if (!watches[i].events) continue;
            fds.push_back(pollfd{watches[i].fd, watches[i].events, 0});
            ids.push_back(watches[i].id);
        }
        bool virt = clockVirtual();
        if (virt && timeoutMs < 0 && fds.empty()) {
            std::fprintf(stderr, "orvplat: the program waits with nothing that could wake it\n");
            std::abort();
        }
        int pollTimeout = virt && !fds.empty() && timeoutMs >= 0 ? 0 : timeoutMs;
        int ready = 0;
        if (!fds.empty() || pollTimeout > 0) {
            do ready = poll(fds.data(), fds.size(), virt && fds.empty() ? 0 : pollTimeout);
            while (ready < 0 && errno == EINTR);
        }
        if (ready > 0) {
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents) fdReady(ids[i], fds[i].revents);
            return;
        }
        if (virt && timeoutMs > 0) clockAdvance(static_cast<DWORD>(timeoutMs));
    }
    void watchesChanged() override {}

    void beep(UINT type) override { beeps_.push_back(type); }
    void closeModal(int id) override {
        openBoxes_.erase(
            std::remove_if(openBoxes_.begin(), openBoxes_.end(), [&](const auto& b) { return b.first == id; }),
            openBoxes_.end());
    }
    void showModal(int id, const ModalRequest& r) override {
        ModalAnswer answer;
        switch (r.kind) {
        case ModalRequest::MessageBox: {
            BoxRecord box{r.owner, r.text, r.caption, r.type, 0};
            box.answer = responder_ ? responder_(box) : firstButton(r.type);
            if (box.answer == 0) {
                openBoxes_.push_back(std::make_pair(id, boxes_.size()));
                boxes_.push_back(box);
                return;
            }
            boxes_.push_back(box);
            answer.code = box.answer;
            break;
        }
        case ModalRequest::OpenFile:
        case ModalRequest::SaveFile: {
            headless::FileDialogRecord f{
                r.owner, r.kind == ModalRequest::SaveFile, r.caption, r.initialDir, r.initialName, r.filters, false,
                {}};
            f.chosen = fileResponder_ && fileResponder_(f, &f.path);
            if (!f.chosen) f.path.clear();
            files_.push_back(f);
            answer.code = f.chosen ? 1 : 0;
            answer.text = f.path;
            break;
        }
        case ModalRequest::Font: {
            headless::FontDialogRecord f{r.owner, false, r.fontFace, r.fontHeight};
            f.chosen = fontResponder_ && fontResponder_(f, &f.face, &f.height);
            fonts_.push_back(f);
            answer.code = f.chosen ? 1 : 0;
            answer.text = f.face;
            answer.number = f.height;
            break;
        }
        }
        modalAnswered(id, answer);
    }
    bool setClipboardText(const std::string& text) override {
        clipboard_ = text;
        return true;
    }
    bool clipboardText(std::string* text) override {
        *text = clipboard_;
        return true;
    }
    bool setPrimarySelection(const std::string& text) override {
        primary_ = text;
        return true;
    }
    bool primarySelection(std::string* text) override {
        *text = primary_;
        return true;
    }

    static int16_t firstButton(UINT type) {
        switch (type & 0x0F) {
        case MB_YESNO: return IDYES;
        default: return IDOK;
        }
    }

    static constexpr size_t kMaxOps = 1 << 16;
    std::unordered_map<HWND, std::vector<DrawOp>> lists_;
    bool recording_ = true;
    Responder responder_;
    std::vector<BoxRecord> boxes_;
    std::vector<std::pair<int, size_t>> openBoxes_;  // request id, record index
    headless::FileResponder fileResponder_;
    std::vector<headless::FileDialogRecord> files_;
    headless::FontResponder fontResponder_;
    std::vector<headless::FontDialogRecord> fonts_;
    std::vector<UINT> beeps_;
    std::string clipboard_, primary_;
};

HeadlessBackend* headlessBackend() {
    auto* h = dynamic_cast<HeadlessBackend*>(&backend());
    if (!h) {
        std::fprintf(stderr, "orvplat: the headless backend is not in use\n");
        std::abort();
    }
    return h;
}

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

namespace headless {

const std::vector<DrawOp>& displayList(HWND hwnd) { return headlessBackend()->lists_[hwnd]; }
void clearDisplayList(HWND hwnd) { headlessBackend()->lists_[hwnd].clear(); }
void setRecording(bool on) { headlessBackend()->recording_ = on; }
void setResponder(Responder responder) { headlessBackend()->responder_ = std::move(responder); }
const std::vector<BoxRecord>& messageBoxes() { return headlessBackend()->boxes_; }
bool answerOpenBox(int16_t answer) {
    auto& open = headlessBackend()->openBoxes_;
    if (open.empty()) return false;
    auto [id, record] = open.back();
    open.pop_back();
    if (record < headlessBackend()->boxes_.size()) headlessBackend()->boxes_[record].answer = answer;
    ModalAnswer a;
    a.code = answer;
    modalAnswered(id, a);
    return true;
}
void setFileResponder(FileResponder responder) { headlessBackend()->fileResponder_ = std::move(responder); }
const std::vector<FileDialogRecord>& fileDialogs() { return headlessBackend()->files_; }
void setFontResponder(FontResponder responder) { headlessBackend()->fontResponder_ = std::move(responder); }
const std::vector<FontDialogRecord>& fontDialogs() { return headlessBackend()->fonts_; }
const std::vector<UINT>& beeps() { return headlessBackend()->beeps_; }
void clearRecords() {
    headlessBackend()->boxes_.clear();
    headlessBackend()->beeps_.clear();
    headlessBackend()->files_.clear();
    headlessBackend()->fonts_.clear();
}
std::string clipboard() { return headlessBackend()->clipboard_; }
void useVirtualClock(bool on, DWORD startTick) { clockSetVirtual(on, startTick); }
void advanceClock(DWORD ms) { clockAdvance(ms); }
bool virtualClock() { return clockVirtual(); }

void reset() {
    resetWindows();
    resetQueue();
    resetGdi();
    resetClipboard();
    DestroyCaret();
    ReleaseCapture();
    auto* h = headlessBackend();
    h->lists_.clear();
    h->boxes_.clear();
    h->beeps_.clear();
    h->responder_ = nullptr;
    h->fileResponder_ = nullptr;
    h->fontResponder_ = nullptr;
    h->files_.clear();
    h->fonts_.clear();
    h->openBoxes_.clear();
    h->clipboard_.clear();
    h->primary_.clear();
    h->recording_ = true;
}

}  // namespace headless
}  // namespace orv

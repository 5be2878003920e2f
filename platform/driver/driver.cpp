// The script driver: ORVANE_DRIVE=FILE works any program on either backend. Its lines
// run one at a time between messages (on a timer of the runtime's own, which comes
// due only when no posted message and no paint is waiting), so every action a line
// posts has been handled before the next line runs. What it sees and answers goes to
// ORVANE_DRIVE_OUT (default: standard output).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "../controls/control_view.h"
#include "../core/runtime.h"
#include "../dialogs/dialog_view.h"
#include "../menus/menu_view.h"
#include "driver.h"
#include "orvplat/runtime_services.h"

namespace orv {
namespace {

struct Driver {
    bool active = false;
    std::vector<std::string> lines;
    size_t next = 0;
    UINT timer = 0;
    FILE* out = stdout;
    std::deque<ModalAnswer> boxAnswers, fileAnswers, fontAnswers;
    bool releaseShift = false;
    // An "until" line holds the script until a window shows its text or time is up.
    struct Until {
        bool on = false;
        bool screen = false;
        bool dialog = false;
        bool closed = false;
        std::string text;
        DWORD deadline = 0;
    } until;
};
Driver driver;

void record(const std::string& text) {
    std::fprintf(driver.out, "%s\n", text.c_str());
    std::fflush(driver.out);
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A decimal number within bounds; false for anything else (no digits, junk after
// them, beyond the bounds or beyond what a long long holds).
bool parseNumber(const std::string& word, long long least, long long most, long long* out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (*end || errno == ERANGE || v < least || v > most) return false;
    *out = v;
    return true;
}

// The same, with an error line naming the command and the word when it is no such number.
bool numberArg(const std::string& command, const std::string& word, long long least, long long most, long long* out) {
    if (parseNumber(word, least, most, out)) return true;
    record("error: " + command + ": " +
           (word.empty() ? std::string("a number is missing") : quoted(word) + " is not a number") + " from " +
           std::to_string(least) + " to " + std::to_string(most));
    return false;
}

constexpr long long kMostMs = 0x7FFFFFFF;

// Message box buttons by the box's type (the low four bits) and by their words.
struct Button {
    const char* word;
    const char* label;
    int16_t id;
};
constexpr Button kButtons[] = {{"ok", "OK", 1},       {"cancel", "Cancel", 2}, {"abort", "Abort", 3},
                               {"retry", "Retry", 4}, {"ignore", "Ignore", 5}, {"yes", "Yes", 6},
                               {"no", "No", 7}};

std::vector<int16_t> buttonsOf(UINT type) {
    switch (type & 0x0F) {
    case 0: return {1};
    case 1: return {1, 2};
    case 2: return {3, 4, 5};
    case 3: return {6, 7, 2};
    case 4: return {6, 7};
    case 5: return {4, 2};
    default: return {};
    }
}

std::string buttonLabels(UINT type) {
    std::string out;
    for (int16_t id : buttonsOf(type))
        for (const Button& b : kButtons)
            if (b.id == id) out += (out.empty() ? "" : ", ") + std::string(b.label);
    return out;
}

// Empty when the box can give the answer, else why not.
std::string boxRefuses(const ModalRequest& r, const ModalAnswer& a) {
    std::vector<int16_t> ids = buttonsOf(r.type);
    if (std::find(ids.begin(), ids.end(), a.code) != ids.end()) return "";
    std::string word = std::to_string(a.code);
    for (const Button& b : kButtons)
        if (b.id == a.code) word = b.word;
    return "answer " + word + ": the box " + quoted(r.caption) + " has no such button (" + buttonLabels(r.type) + ")";
}

// Words of a line; a double-quoted word may hold blanks, \" and \\ and \n.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size() || line[i] == '#') break;
        std::string w;
        if (line[i] == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    w += line[i] == 'n' ? '\n' : line[i];
                } else {
                    w += line[i];
                }
            }
            ++i;
        } else {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) w += line[i++];
        }
        out.push_back(w);
    }
    return out;
}

HWND activeDialog() {
    std::vector<HWND> open = openDialogs();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (IsWindowVisible(*it)) return *it;
    return 0;
}

std::vector<HWND> topWindows() {
    std::vector<HWND> out;
    for (HWND h : allWindows())
        if (!GetParent(h) && !isDialog(h)) out.push_back(h);
    return out;
}

HWND activeWindow() {
    if (HWND d = activeDialog()) return d;
    for (HWND h : topWindows())
        if (IsWindowVisible(h)) return h;
    std::vector<HWND> tops = topWindows();
    return tops.empty() ? 0 : tops.front();
}

const char* kindName(ControlView::Kind k) {
    switch (k) {
    case ControlView::PushButton: return "button";
    case ControlView::DefaultButton: return "default-button";
    case ControlView::CheckBox: return "check";
    case ControlView::RadioButton: return "radio";
    case ControlView::GroupBox: return "group";
    case ControlView::Text: return "text";
    case ControlView::Frame: return "frame";
    case ControlView::Icon: return "icon";
    case ControlView::Edit: return "edit";
    case ControlView::ListBox: return "list";
    case ControlView::ComboBox: return "combo";
    case ControlView::ScrollBar: return "scrollbar";
    case ControlView::OwnerDrawn: return "owner-drawn";
    default: return "window";
    }
}

std::string describeItem(HWND h) {
    std::ostringstream line;
    ControlView v;
    bool control = controlView(h, &v);
    line << "  " << GetDlgCtrlID(h) << " " << (control ? kindName(v.kind) : "window") << " " << quoted(windowText(h));
    if (control) {
        if (v.kind == ControlView::CheckBox || v.kind == ControlView::RadioButton) line << " checked=" << v.check;
        if (v.kind == ControlView::ListBox || v.kind == ControlView::ComboBox) {
            line << " items=" << v.items.size();
            if (v.kind == ControlView::ComboBox || !v.multiple) line << " current=" << v.current;
            if (v.multiple) {
                line << " selected=";
                bool any = false;
                for (size_t i = 0; i < v.selected.size(); ++i)
                    if (v.selected[i]) line << (any ? "," : "") << i, any = true;
                if (!any) line << "-";
            }
        }
        if (v.kind == ControlView::ScrollBar) line << " pos=" << GetScrollPos(h, SB_CTL);
    }
    if (!IsWindowEnabled(h)) line << " disabled";
    if (!IsWindowVisible(h)) line << " hidden";
    if (GetFocus() == h) line << " focus";
    return line.str();
}

void listDialog() {
    HWND d = activeDialog();
    if (!d) {
        record("no dialog");
        return;
    }
    record("dialog " + dialogTemplateName(d).value_or("?") + " " + quoted(windowText(d)));
    for (HWND h : childrenOf(d)) {
        record(describeItem(h));
        ControlView v;
        if (controlView(h, &v) && (v.kind == ControlView::ListBox || v.kind == ControlView::ComboBox))
            for (size_t i = 0; i < v.items.size() && i < 50; ++i)
                record("    " + std::to_string(i) + " " + quoted(v.items[i]));
    }
}

void listMenu(const std::vector<MenuItemView>& items, const std::string& indent) {
    for (const MenuItemView& m : items) {
        if (m.separator) {
            record(indent + "-");
            continue;
        }
        std::string line = indent + (m.popup ? "popup" : std::to_string(m.id)) + " " + quoted(m.text);
        if (m.checked) line += " checked";
        if (!m.enabled) line += " grey";
        record(line);
        if (m.popup) listMenu(m.items, indent + "  ");
    }
}

HWND menuWindowFor(UINT id) {
    for (HWND h : topWindows())
        if (menuCommandState(h, id) >= 0) return h;
    return 0;
}

HWND item(const std::string& id) {
    HWND d = activeDialog();
    long long n = 0;
    return d && parseNumber(id, -32768, 32767, &n) ? GetDlgItem(d, static_cast<int16_t>(n)) : 0;
}

struct KeyName {
    const char* name;
    WPARAM vk;
};
constexpr KeyName kKeys[] = {{"tab", VK_TAB},   {"enter", VK_RETURN}, {"esc", VK_ESCAPE},     {"up", VK_UP},
                             {"down", VK_DOWN}, {"left", VK_LEFT},    {"right", VK_RIGHT},    {"home", VK_HOME},
                             {"end", VK_END},   {"space", ' '},       {"backspace", VK_BACK}, {"delete", VK_DELETE},
                             {"f1", VK_F1}};

void postKey(std::string name) {
    HWND target = GetFocus() ? GetFocus() : activeWindow();
    bool shift = false, control = false;
    for (;;) {
        if (name.rfind("shift+", 0) == 0) shift = true, name = name.substr(6);
        else if (name.rfind("ctrl+", 0) == 0) control = true, name = name.substr(5);
        else break;
    }
    WPARAM vk = 0;
    for (const KeyName& k : kKeys)
        if (name == k.name) vk = k.vk;
    if (!vk && name.size() == 1) vk = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(name[0])));
    long long f = 0;
    if (!vk && name.size() > 1 && name[0] == 'f' && parseNumber(name.substr(1), 1, 24, &f))
        vk = static_cast<WPARAM>(VK_F1 + f - 1);
    if (!vk) {
        record("error: unknown key " + name);
        return;
    }
    setKeyDown(VK_SHIFT, shift);
    setKeyDown(VK_CONTROL, control);
    driver.releaseShift = shift || control;
    PostMessage(target, WM_KEYDOWN, vk, MAKELONG(1, 0));
    if (name.size() == 1 && !control)
        PostMessage(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(name[0])), MAKELONG(1, 0));
    if (vk == ' ') PostMessage(target, WM_CHAR, ' ', MAKELONG(1, 0));
    PostMessage(target, WM_KEYUP, vk, MAKELONG(1, 0));
}

// A button's word or its number; 0 (with an error line) for anything else.
int16_t boxAnswer(const std::string& word) {
    for (const Button& b : kButtons)
        if (word == b.word) return b.id;
    long long n = 0;
    if (parseNumber(word, 1, 7, &n)) return static_cast<int16_t>(n);
    record("error: answer: " + (word.empty() ? std::string("no button named") : quoted(word) + " is no button") +
           "; ok, cancel, yes, no, abort, retry, ignore or 1 to 7");
    return 0;
}

bool sameKind(ModalRequest::Kind a, ModalRequest::Kind b) {
    auto file = [](ModalRequest::Kind k) { return k == ModalRequest::OpenFile || k == ModalRequest::SaveFile; };
    return a == b || (file(a) && file(b));
}

// Answers the common dialog of that kind that is open now, or keeps the answer for
// the next one. A box is not given an answer it has no button for.
void answer(std::deque<ModalAnswer>& queue, ModalRequest::Kind kind, const ModalAnswer& a) {
    int open = innermostModal();
    std::optional<ModalRequest> r = open ? innermostModalRequest() : std::nullopt;
    if (r && sameKind(r->kind, kind)) {
        if (kind == ModalRequest::MessageBox) {
            std::string why = boxRefuses(*r, a);
            if (!why.empty()) return record("error: " + why);
        }
        answerModal(open, a);
        return;
    }
    queue.push_back(a);
}

void choose(HWND h, const std::string& what, LPARAM kind) {
    if (controlKind(h) == ControlView::None) {
        record("error: no list " + what);
        return;
    }
    int16_t index = -1;
    long long n = -1;
    if (!what.empty() && (std::isdigit(static_cast<unsigned char>(what[0])) || what[0] == '-'))
        index = parseNumber(what, -1, 32767, &n) ? static_cast<int16_t>(n) : -1;
    else index = listItemIndex(h, what);
    if (index < 0 || index >= listItemCount(h)) {
        record("error: no item " + quoted(what));
        return;
    }
    PostMessage(h, WM_ORV_PICK, static_cast<WPARAM>(index), kind);
}

void schedule(UINT ms);

void run(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    if (cmd == "menu") {
        long long n = 0;
        if (!numberArg(cmd, arg(1), 0, 0xFFFF, &n)) return;
        UINT id = static_cast<UINT>(n);
        HWND h = menuWindowFor(id);
        int state = h ? menuCommandState(h, id) : -1;
        if (state < 0) record("error: no menu item " + arg(1));
        else if (state & (MF_GRAYED | MF_DISABLED)) record("menu " + arg(1) + " is grey");
        else PostMessage(h, WM_COMMAND, static_cast<WPARAM>(id), 0);
    } else if (cmd == "list") {
        listDialog();
    } else if (cmd == "menus") {
        std::vector<MenuItemView> bar;
        for (HWND h : topWindows())
            if (menuView(h, &bar)) {
                record("menu of " + quoted(windowText(h)));
                listMenu(bar, "  ");
            }
    } else if (cmd == "text") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        SetFocus(h);
        editTyped(h, arg(2), static_cast<int16_t>(arg(2).size()));
        ControlView::Kind kind = controlKind(h);
        if (kind != ControlView::None && kind != ControlView::Edit && kind != ControlView::ComboBox)
            SetWindowText(h, arg(2).c_str());
    } else if (cmd == "click") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        PostMessage(h, BM_CLICK, 0, 0);
    } else if (cmd == "check") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        // As a user would: click until the box shows the wanted state.
        long long want = 0;
        if (!numberArg(cmd, arg(2), 0, 2, &want)) return;
        for (int i = 0; i < 3 && SendMessage(h, BM_GETCHECK, 0, 0) != want; ++i) SendMessage(h, BM_CLICK, 0, 0);
        if (SendMessage(h, BM_GETCHECK, 0, 0) != want) record("error: item " + arg(1) + " does not take " + arg(2));
    } else if (cmd == "choose" || cmd == "double") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        choose(h, arg(2), cmd == "double" ? PICK_DOUBLE : PICK_SELECT);
    } else if (cmd == "key") {
        postKey(arg(1));
    } else if (cmd == "type") {
        HWND target = GetFocus() ? GetFocus() : activeWindow();
        for (char c : arg(1))
            PostMessage(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), MAKELONG(1, 0));
    } else if (cmd == "answer") {
        ModalAnswer a;
        a.code = boxAnswer(arg(1));
        if (a.code) answer(driver.boxAnswers, ModalRequest::MessageBox, a);
    } else if (cmd == "file") {
        if (arg(1).empty()) return record("error: file: a path or cancel is missing");
        ModalAnswer a;
        a.code = arg(1) == "cancel" ? 0 : 1;
        if (a.code) a.text = arg(1);
        answer(driver.fileAnswers, ModalRequest::OpenFile, a);
    } else if (cmd == "font") {
        if (arg(1).empty()) return record("error: font: a face and a size, or cancel, is missing");
        ModalAnswer a;
        a.code = arg(1) == "cancel" ? 0 : 1;
        a.text = a.code ? arg(1) : "";
        long long size = 0;
        if (a.code && !numberArg(cmd, arg(2), 1, 32767, &size)) return;
        a.number = static_cast<int16_t>(size);
        answer(driver.fontAnswers, ModalRequest::Font, a);
    } else if (cmd == "wait") {
        long long ms = 0;
        if (!numberArg(cmd, arg(1), 0, kMostMs, &ms)) return;
        schedule(static_cast<UINT>(std::max(ms, 1LL)));
    } else if (cmd == "dump") {
        HWND h = arg(1) == "window" || arg(1).empty() ? activeWindow() : item(arg(1));
        if (!h) return record("error: no window " + arg(1));
        if (!arg(2).empty()) {
            // Only a picture that was written is recorded as one.
            if (!SaveWindowImage(h, arg(2).c_str()))
                return record("error: dump: no picture of " + quoted(windowText(h)) + " written to " + quoted(arg(2)) +
                              " (" + backend().name() + " backend)");
            record("picture " + quoted(windowText(h)));
        } else {
            record("window " + quoted(windowText(h)));
            for (HWND c : childrenOf(h)) record(describeItem(c));
        }
    } else if (cmd == "until") {
        if (arg(1) != "title" && arg(1) != "screen" && arg(1) != "dialog" && arg(1) != "closed")
            return record("error: until title|screen|dialog|closed \"TEXT\" [MS]");
        // An empty text would be seen at once in anything.
        if (arg(2).empty()) return record("error: until " + arg(1) + ": the text to wait for is missing");
        long long ms = 10000;
        if (!arg(3).empty() && !numberArg(cmd, arg(3), 0, kMostMs, &ms)) return;
        driver.until.on = true;
        driver.until.screen = arg(1) == "screen";
        driver.until.dialog = arg(1) == "dialog";
        driver.until.closed = arg(1) == "closed";
        driver.until.text = arg(2);
        driver.until.deadline = GetTickCount() + static_cast<DWORD>(ms);
    } else if (cmd == "close") {
        PostMessage(activeWindow(), WM_CLOSE, 0, 0);
    } else if (cmd == "quit") {
        PostQuitMessage(0);
    } else {
        record("error: unknown command " + cmd);
    }
}

void tick(HWND, UINT, UINT, DWORD);

// A program's windows that show a terminal answer the registered message
// "OrvaneScreenText" (buffer size, buffer) with the text on their screen. Only shown
// windows count: what a user cannot see yet is not there for the script either. A
// window still being created (a program may show it while its creation waits for a
// line) is not there yet: what the script waits for is the program set up.
bool shows(bool screen, const std::string& text) {
    static const UINT query = RegisterWindowMessage("OrvaneScreenText");
    for (HWND h : topWindows()) {
        if (!IsWindowVisible(h)) continue;
        if (const orv::Window* w = orv::findWindow(h); w && w->creating) continue;
        std::string seen = windowText(h);
        if (screen) {
            std::string buffer(8192, '\0');
            LRESULT n =
                SendMessage(h, query, static_cast<WPARAM>(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
            seen = n > 0 ? buffer.substr(0, std::min(static_cast<size_t>(n), buffer.size())) : std::string();
        }
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

// A dialog that opens by itself (not from a line of the script) is waited for by its
// template name or caption, and so is the end of one whose buttons start a wait.
bool dialogShows(const std::string& text) {
    HWND d = activeDialog();
    if (!d) return false;
    std::string name = dialogTemplateName(d).value_or("");
    return name == text || windowText(d).find(text) != std::string::npos;
}

// True while an "until" line still holds the script.
bool holding() {
    if (!driver.until.on) return false;
    bool seen = driver.until.dialog   ? dialogShows(driver.until.text)
                : driver.until.closed ? !dialogShows(driver.until.text)
                                      : shows(driver.until.screen, driver.until.text);
    if (!seen && static_cast<int32_t>(GetTickCount() - driver.until.deadline) < 0) return true;
    record(std::string(seen ? "seen " : "error: not seen ") + quoted(driver.until.text));
    driver.until.on = false;
    return false;
}

// How often a held script looks again: the look is one query of the windows' text,
// and a script that times what a window shows should not wait long after it shows.
constexpr UINT kUntilLookMs = 2;

void schedule(UINT ms) {
    if (driver.timer) KillTimer(0, driver.timer);
    driver.timer = SetTimer(0, 0, ms, tick);
}

void tick(HWND, UINT, UINT, DWORD) {
    if (driver.releaseShift) {
        setKeyDown(VK_SHIFT, false);
        setKeyDown(VK_CONTROL, false);
        driver.releaseShift = false;
    }
    if (holding()) {
        schedule(kUntilLookMs);
        return;
    }
    schedule(1);
    while (driver.next < driver.lines.size()) {
        const std::string& line = driver.lines[driver.next++];
        if (words(line).empty()) continue;
        runDriverLine(line);
        return;
    }
    KillTimer(0, driver.timer);
    driver.timer = 0;
    driver.active = false;
}

}  // namespace

void runDriverLine(const std::string& line) {
    std::vector<std::string> w = words(line);
    if (w.empty()) return;
    for (char& c : w[0]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    run(w);
}

void setDriverOutput(FILE* out) { driver.out = out ? out : stdout; }

void startDriverFromEnvironment() {
    static bool started = false;
    if (started) return;
    started = true;
    const char* path = std::getenv("ORVANE_DRIVE");
    if (!path || !*path) return;
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "orvplat: cannot read the driver file %s\n", path);
        return;
    }
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        driver.lines.push_back(line);
    }
    if (const char* out = std::getenv("ORVANE_DRIVE_OUT"); out && *out) {
        if (FILE* f = std::fopen(out, "we")) driver.out = f;
    }
    driver.active = true;
    schedule(1);
}

bool driverAnswers(const ModalRequest& request, ModalAnswer* answer) {
    std::deque<ModalAnswer>& queue = request.kind == ModalRequest::MessageBox ? driver.boxAnswers
                                     : request.kind == ModalRequest::Font     ? driver.fontAnswers
                                                                              : driver.fileAnswers;
    while (!queue.empty()) {
        *answer = queue.front();
        queue.pop_front();
        if (request.kind != ModalRequest::MessageBox) return true;
        std::string why = boxRefuses(request, *answer);
        if (why.empty()) return true;
        record("error: " + why);
    }
    return false;
}

void driverNote(const ModalRequest& r, const ModalAnswer& a) {
    if (!driver.active && driver.lines.empty()) return;
    switch (r.kind) {
    case ModalRequest::MessageBox:
        record("box " + quoted(r.caption) + " " + quoted(r.text) + " -> " + std::to_string(a.code));
        break;
    case ModalRequest::OpenFile:
    case ModalRequest::SaveFile:
        record(std::string(r.kind == ModalRequest::OpenFile ? "open" : "save") + " " + quoted(r.caption) + " in " +
               quoted(r.initialDir) + " -> " + (a.code ? quoted(a.text) : std::string("cancel")));
        break;
    case ModalRequest::Font:
        if (!r.fontFace.empty()) record("font offered " + quoted(r.fontFace) + " " + std::to_string(r.fontHeight));
        record("font -> " + (a.code ? quoted(a.text) + " " + std::to_string(a.number) : std::string("cancel")));
        break;
    }
}

}  // namespace orv

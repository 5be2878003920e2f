// The script driver: ORVANE_DRIVE=FILE works any program on either backend. Its lines
// run one at a time between messages (on a timer of the runtime's own, which comes
// due only when no posted message and no paint is waiting), so every action a line
// posts has been handled before the next line runs. What it sees and answers goes to
// ORVANE_DRIVE_OUT (default: standard output).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "../controls/control_state.h"
#include "../core/runtime.h"
#include "../dialogs/dialog_internal.h"
#include "../menus/menu_internal.h"
#include "driver.h"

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
        if (!GetParent(h) && !dialogState(h)) out.push_back(h);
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
    DialogState* s = dialogState(d);
    record("dialog " + std::string(s && s->tmpl ? s->tmpl->name : "?") + " " + quoted(windowText(d)));
    for (HWND h : childrenOf(d)) {
        record(describeItem(h));
        ControlView v;
        if (controlView(h, &v) && (v.kind == ControlView::ListBox || v.kind == ControlView::ComboBox))
            for (size_t i = 0; i < v.items.size() && i < 50; ++i) record("    " + std::to_string(i) + " " + quoted(v.items[i]));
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
    return d ? GetDlgItem(d, static_cast<int16_t>(std::atoi(id.c_str()))) : 0;
}

struct KeyName {
    const char* name;
    WPARAM vk;
};
constexpr KeyName kKeys[] = {{"tab", VK_TAB}, {"enter", VK_RETURN}, {"esc", VK_ESCAPE}, {"up", VK_UP}, {"down", VK_DOWN},
                             {"left", VK_LEFT}, {"right", VK_RIGHT}, {"home", VK_HOME}, {"end", VK_END}, {"space", ' '},
                             {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"f1", VK_F1}};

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
    if (!vk && name.size() > 1 && (name[0] == 'f') && std::isdigit(static_cast<unsigned char>(name[1])))
        vk = static_cast<WPARAM>(VK_F1 + std::atoi(name.c_str() + 1) - 1);
    if (!vk) {
        record("error: unknown key " + name);
        return;
    }
    setKeyDown(VK_SHIFT, shift);
    setKeyDown(VK_CONTROL, control);
    driver.releaseShift = shift || control;
    PostMessage(target, WM_KEYDOWN, vk, MAKELONG(1, 0));
    if (name.size() == 1 && !control) PostMessage(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(name[0])), MAKELONG(1, 0));
    if (vk == ' ') PostMessage(target, WM_CHAR, ' ', MAKELONG(1, 0));
    PostMessage(target, WM_KEYUP, vk, MAKELONG(1, 0));
}

int16_t boxAnswer(const std::string& word) {
    if (word == "ok") return IDOK;
    if (word == "cancel") return IDCANCEL;
    if (word == "yes") return IDYES;
    if (word == "no") return IDNO;
    return static_cast<int16_t>(std::atoi(word.c_str()));
}

// Answers the common dialog that is open now, or keeps the answer for the next one.
void answer(std::deque<ModalAnswer>& queue, const ModalAnswer& a) {
    if (int open = innermostModal()) {
        backend().closeModal(open);
        modalAnswered(open, a);
        return;
    }
    queue.push_back(a);
}

void choose(HWND h, const std::string& what, LPARAM kind) {
    ControlState* s = controlState(h);
    if (!s) {
        record("error: no list " + what);
        return;
    }
    int16_t index = -1;
    if (!what.empty() && (std::isdigit(static_cast<unsigned char>(what[0])) || what[0] == '-'))
        index = static_cast<int16_t>(std::atoi(what.c_str()));
    else
        index = findItem(*s, -1, what.c_str(), true);
    if (index < 0 || static_cast<size_t>(index) >= s->items.size()) {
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
        UINT id = static_cast<UINT>(std::atoi(arg(1).c_str()));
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
        if (controlState(h) && controlState(h)->kind != ControlView::Edit && controlState(h)->kind != ControlView::ComboBox)
            SetWindowText(h, arg(2).c_str());
    } else if (cmd == "click") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        PostMessage(h, BM_CLICK, 0, 0);
    } else if (cmd == "check") {
        HWND h = item(arg(1));
        if (!h) return record("error: no item " + arg(1));
        // As a user would: click until the box shows the wanted state.
        int want = std::atoi(arg(2).c_str());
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
        for (char c : arg(1)) PostMessage(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), MAKELONG(1, 0));
    } else if (cmd == "answer") {
        ModalAnswer a;
        a.code = boxAnswer(arg(1));
        answer(driver.boxAnswers, a);
    } else if (cmd == "file") {
        ModalAnswer a;
        a.code = arg(1) == "cancel" ? 0 : 1;
        if (a.code) a.text = arg(1);
        answer(driver.fileAnswers, a);
    } else if (cmd == "font") {
        ModalAnswer a;
        a.code = arg(1) == "cancel" ? 0 : 1;
        a.text = a.code ? arg(1) : "";
        a.number = static_cast<int16_t>(std::atoi(arg(2).c_str()));
        answer(driver.fontAnswers, a);
    } else if (cmd == "wait") {
        schedule(static_cast<UINT>(std::max(std::atoi(arg(1).c_str()), 1)));
    } else if (cmd == "dump") {
        HWND h = arg(1) == "window" || arg(1).empty() ? activeWindow() : item(arg(1));
        if (!h) return record("error: no window " + arg(1));
        if (!arg(2).empty()) {
            if (!SaveWindowImage(h, arg(2).c_str())) std::fprintf(stderr, "orvplat: drive: no picture on this backend\n");
            record("picture " + quoted(windowText(h)));
        } else {
            record("window " + quoted(windowText(h)));
            for (HWND c : childrenOf(h)) record(describeItem(c));
        }
    } else if (cmd == "until") {
        if (arg(1) != "title" && arg(1) != "screen") return record("error: until title|screen \"TEXT\" [MS]");
        driver.until.on = true;
        driver.until.screen = arg(1) == "screen";
        driver.until.text = arg(2);
        driver.until.deadline = GetTickCount() + static_cast<DWORD>(arg(3).empty() ? 10000 : std::atoi(arg(3).c_str()));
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
            LRESULT n = SendMessage(h, query, static_cast<WPARAM>(buffer.size()), reinterpret_cast<LPARAM>(buffer.data()));
            seen = n > 0 ? buffer.substr(0, std::min(static_cast<size_t>(n), buffer.size())) : std::string();
        }
        if (seen.find(text) != std::string::npos) return true;
    }
    return false;
}

// True while an "until" line still holds the script.
bool holding() {
    if (!driver.until.on) return false;
    bool seen = shows(driver.until.screen, driver.until.text);
    if (!seen && static_cast<int32_t>(GetTickCount() - driver.until.deadline) < 0) return true;
    record(std::string(seen ? "seen " : "error: not seen ") + quoted(driver.until.text));
    driver.until.on = false;
    return false;
}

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
        schedule(10);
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
    if (queue.empty()) return false;
    *answer = queue.front();
    queue.pop_front();
    return true;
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
        record("font -> " + (a.code ? quoted(a.text) + " " + std::to_string(a.number) : std::string("cancel")));
        break;
    }
}

}  // namespace orv

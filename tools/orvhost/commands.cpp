// The export table of orvhost. Plain exports (integer arguments, an integer or no
// result) are listed by their function; a text stands for a pointer argument, or for a
// buffer and its count; a number given for a buffer that the export fills is the
// buffer's size, and what was written is printed.
#include "commands.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "orvobj10.h"
#include "orvplat/win.h"

namespace orvhost {
namespace {

bool argCount(const std::vector<Arg>& args, size_t n, std::string* reason) {
    if (args.size() == n) return true;
    *reason =
        "takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments") + ", not " + std::to_string(args.size());
    return false;
}

template <typename T>
bool toInteger(const Arg& a, T* out, std::string* reason) {
    if (a.isText) {
        *reason = "a number was expected, not a text";
        return false;
    }
    if (a.number < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        a.number > static_cast<int64_t>(std::numeric_limits<T>::max())) {
        *reason = std::to_string(a.number) + " is out of range";
        return false;
    }
    *out = static_cast<T>(a.number);
    return true;
}

bool toText(const Arg& a, std::string* reason) {
    if (a.isText) return true;
    *reason = "a quoted text was expected, not a number";
    return false;
}

template <typename R, typename... A, size_t... I>
bool callPlain(R (*f)(HWND, A...), HWND c, const std::vector<Arg>& args, Outcome* out,
               [[maybe_unused]] std::string* reason, std::index_sequence<I...>) {
    std::tuple<A...> values;
    if (!(toInteger(args[I], &std::get<I>(values), reason) && ...)) return false;
    if constexpr (std::is_void_v<R>) {
        f(c, std::get<I>(values)...);
        out->none = true;
    } else {
        out->result = static_cast<int64_t>(f(c, std::get<I>(values)...));
    }
    return true;
}

template <typename R, typename... A>
ExportCommand plain(const char* name, R (*f)(HWND, A...)) {
    return {name, [f](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, sizeof...(A), reason)) return false;
                return callPlain(f, c, args, out, reason, std::index_sequence_for<A...>{});
            }};
}

template <typename R>
ExportCommand text(const char* name, R (*f)(HWND, const char*)) {
    return {name, [f](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 1, reason) || !toText(args[0], reason)) return false;
                if constexpr (std::is_void_v<R>) {
                    f(c, args[0].text.c_str());
                    out->none = true;
                } else {
                    out->result = static_cast<int64_t>(f(c, args[0].text.c_str()));
                }
                return true;
            }};
}

template <typename R>
ExportCommand textAndCount(const char* name, R (*f)(HWND, const char*, int16_t)) {
    return {name, [f](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 1, reason) || !toText(args[0], reason)) return false;
                if (args[0].text.size() > 32767) {
                    *reason = "a text longer than 32767 bytes";
                    return false;
                }
                auto n = static_cast<int16_t>(args[0].text.size());
                if constexpr (std::is_void_v<R>) {
                    f(c, args[0].text.data(), n);
                    out->none = true;
                } else {
                    out->result = static_cast<int64_t>(f(c, args[0].text.data(), n));
                }
                return true;
            }};
}

// The most any reader of the grid writes: its size is taken to 16 bits.
constexpr size_t kMostGridText = 65535;

// A buffer of the given size and that size as the count. Results are byte counts
// (printed as that many bytes) or, for NUL-terminated results, a string. The buffer
// is made no larger than what the export can write (most bytes), whatever size the
// script names.
template <typename N>
ExportCommand bufferAndCount(const char* name, N (*f)(HWND, char*, N), bool terminated,
                             size_t most = static_cast<size_t>(std::numeric_limits<N>::max())) {
    return {name, [f, terminated, most](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                N size = 0;
                if (!argCount(args, 1, reason) || !toInteger(args[0], &size, reason)) return false;
                if (size < 0) {
                    *reason = "a buffer size cannot be negative";
                    return false;
                }
                std::string buffer(std::min(static_cast<size_t>(size), most) + 1, '\0');
                N got = f(c, buffer.data(), size);
                out->result = got;
                out->hasText = true;
                size_t n = terminated ? buffer.find('\0') : static_cast<size_t>(got < 0 ? 0 : got);
                out->text = buffer.substr(0, std::min(n, static_cast<size_t>(size)));
                return true;
            }};
}

// The texts handed to the directory setters: the control keeps the pointers, so they
// live as long as orvhost.
std::deque<std::string>& keptDirectories() {
    static std::deque<std::string> kept;
    return kept;
}

// The directory getters copy a text of the client's whose length only the client
// knows: orvhost is that client, and no text it handed over is longer than this.
size_t longestDirectory() {
    size_t n = 0;
    for (const std::string& d : keptDirectories()) n = std::max(n, d.size());
    return n + 1;
}

// A buffer the export fills with a NUL-terminated text; it must hold minimum bytes,
// and never fewer than floor() says the export may write.
ExportCommand bufferOnly(const char* name, int16_t (*f)(HWND, char*), int16_t minimum, size_t (*floor)() = nullptr) {
    return {name, [f, minimum, floor](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                int16_t size = 0;
                if (!argCount(args, 1, reason) || !toInteger(args[0], &size, reason)) return false;
                if (size < minimum) {
                    *reason = "needs a buffer of " + std::to_string(minimum) + " bytes at least";
                    return false;
                }
                std::string buffer(std::max(static_cast<size_t>(size), floor ? floor() : 0) + 1, '\0');
                out->result = f(c, buffer.data());
                out->hasText = true;
                out->text = buffer.substr(0, buffer.find('\0'));
                return true;
            }};
}

ExportCommand directory(const char* name, const char* (*f)(HWND, const char*)) {
    return {name, [f](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                std::deque<std::string>& kept = keptDirectories();
                if (!argCount(args, 1, reason) || !toText(args[0], reason)) return false;
                kept.push_back(args[0].text);
                const char* stored = f(c, kept.back().c_str());
                out->result = stored ? 1 : 0;
                out->hasText = stored != nullptr;
                if (stored) out->text = stored;
                return true;
            }};
}

// The modem definition in its line format: a count of bytes, not a NUL-terminated text.
ExportCommand modemOptions(const char* name, int16_t (*f)(HWND, char*)) {
    return {name, [f](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 0, reason)) return false;
                char buffer[202] = {};
                int16_t n = f(c, buffer);
                out->result = n;
                out->hasText = true;
                out->text.assign(buffer, static_cast<size_t>(std::clamp<int16_t>(n, 0, sizeof buffer)));
                return true;
            }};
}

// A look-up list written as one text whose texts are separated by \x00; the empty
// text that ends the list is added. With a size (where the export has an output
// buffer), the buffer is printed too.
ExportCommand lookupList(const char* name, int16_t (*f)(HWND, const char*, char*, int16_t), bool withOutput) {
    return {name, [f, withOutput](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (args.size() != 1 && !(withOutput && args.size() == 2)) {
                    *reason = withOutput ? "takes a list and an optional buffer size"
                                         : "takes 1 argument, not " + std::to_string(args.size());
                    return false;
                }
                if (!toText(args[0], reason)) return false;
                int16_t size = 0;
                if (args.size() == 2 && !toInteger(args[1], &size, reason)) return false;
                std::string list = args[0].text + std::string(2, '\0');
                std::string buffer(static_cast<size_t>(std::max<int16_t>(size, 0)) + 1, '\0');
                out->result = f(c, list.c_str(), size > 0 ? buffer.data() : nullptr, size);
                if (size > 0) {
                    out->hasText = true;
                    out->text = buffer.substr(0, buffer.find('\0'));
                }
                return true;
            }};
}

// The modem names go into a list box of orvhost's own: the items are printed separated
// by tabs, the selected one marked with a leading '>'.
ExportCommand modemNames(const char* name) {
    return {name, [](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 0, reason)) return false;
                HWND list = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 200, 100, c, 0, GetCurrentInstance(), nullptr);
                if (!list) {
                    *reason = "no list box could be made";
                    return false;
                }
                out->result = FILLLISTWITHMODEMNAMES(c, list);
                out->hasText = true;
                LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0), current = SendMessage(list, LB_GETCURSEL, 0, 0);
                for (LRESULT i = 0; i < count; ++i) {
                    std::string item(static_cast<size_t>(std::max<LRESULT>(
                                         SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0), 0)) +
                                         1,
                                     '\0');
                    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
                    item.resize(item.find('\0'));
                    out->text += (i ? "\t" : "") + std::string(i == current ? ">" : "") + item;
                }
                DestroyWindow(list);
                return true;
            }};
}

int16_t discardUntilLookup(HWND c, const char* list, char*, int16_t) { return DISCARDUNTILLOOKUP(c, list); }

// The exports that take no control: the script's control is not passed on.
int16_t wep(HWND, int16_t exitType) { return WEP(exitType); }
int16_t isCommDebugVersion(HWND) { return ISCOMMDEBUGVERSION(); }
void exportedStub(HWND) { ___EXPORTEDSTUB(); }

// A second control beside the script's one (as a child of the same window); its
// handle is the result. The script's calls keep going to the first.
int32_t createCommObject(HWND c) { return static_cast<int32_t>(CREATECOMMOBJECT(GetParent(c))); }

// orvhost's own event handler hands every event on as the library does without one
// (a command message to the control's parent), so EVENTS sees them either way.
int32_t handOnEvent(HWND control, int16_t childId, int16_t code) {
    SendMessage(GetParent(control), WM_COMMAND, static_cast<WPARAM>(childId),
                MAKELONG(control, static_cast<WORD>(code)));
    return 0;
}

// orvhost's own idle procedure does what the library's idle step does without one:
// dispatches what is waiting, and waits a little when nothing is.
void dispatchWhenIdle() {
    MSG m;
    if (!PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
        WaitMessageFor(10);
        return;
    }
    do {
        if (m.message == WM_QUIT) {
            PostQuitMessage(static_cast<int16_t>(m.wParam));
            return;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    } while (PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

// 1 installs orvhost's own procedure, 0 none; the result is 1 when the control has
// one now.
template <typename P>
ExportCommand procedure(const char* name, P (*f)(HWND, P), P own) {
    return {name, [f, own](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                int16_t on = 0;
                if (!argCount(args, 1, reason) || !toInteger(args[0], &on, reason)) return false;
                if (on != 0 && on != 1) {
                    *reason = "1 installs orvhost's own procedure, 0 none";
                    return false;
                }
                out->result = f(c, on ? own : nullptr) != nullptr;
                return true;
            }};
}

// 1 gives the control a scroll bar of orvhost's own (a child of the same window), 0
// its own scroll bar again.
ExportCommand scrollBar(const char* name, void (*f)(HWND, HWND, int16_t), bool vertical) {
    return {
        name, [f, vertical](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
            int16_t on = 0, unused = 0;
            if (!argCount(args, 2, reason) || !toInteger(args[0], &on, reason) || !toInteger(args[1], &unused, reason))
                return false;
            if (on != 0 && on != 1) {
                *reason = "1 gives the control a scroll bar of orvhost's own, 0 its own";
                return false;
            }
            HWND bar = 0;
            if (on) {
                bar = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ), 0, 0,
                                   vertical ? 16 : 200, vertical ? 200 : 16, GetParent(c), 0, GetCurrentInstance(),
                                   nullptr);
                if (!bar) {
                    *reason = "no scroll bar could be made";
                    return false;
                }
            }
            f(c, bar, unused);
            out->none = true;
            return true;
        }};
}

constexpr size_t kTableSize = 256;

// The translation table as a text of exactly 256 bytes (\xHH for any byte).
ExportCommand setTranslationTable(const char* name) {
    return {name, [](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 1, reason) || !toText(args[0], reason)) return false;
                if (args[0].text.size() != kTableSize) {
                    *reason = "a table is a text of 256 bytes, not " + std::to_string(args[0].text.size());
                    return false;
                }
                SETTRANSLATIONTABLE(c, reinterpret_cast<const uint8_t*>(args[0].text.data()));
                out->none = true;
                return true;
            }};
}

ExportCommand getTranslationTable(const char* name) {
    return {name, [](HWND c, const std::vector<Arg>& args, Outcome* out, std::string* reason) {
                if (!argCount(args, 0, reason)) return false;
                uint8_t table[kTableSize] = {};
                out->result = GETTRANSLATIONTABLE(c, table) != nullptr;
                out->hasText = true;
                out->text.assign(reinterpret_cast<const char*>(table), kTableSize);
                return true;
            }};
}

// What orvhost does for an export whose arguments are all numbers and whose result is
// a number or nothing, or that takes one text, or a text and its length. An export of
// any other form needs an entry of its own below, or orvhost does not build.
template <typename R, typename... A>
requires((std::is_integral_v<A> && ...) && (std::is_void_v<R> || std::is_integral_v<R>)) ExportCommand
    byForm(const char* name, R (*f)(HWND, A...)) {
    return plain(name, f);
}
template <typename R>
requires(std::is_void_v<R> || std::is_integral_v<R>) ExportCommand byForm(const char* name, R (*f)(HWND, const char*)) {
    return text(name, f);
}
template <typename R>
requires(std::is_void_v<R> || std::is_integral_v<R>) ExportCommand
    byForm(const char* name, R (*f)(HWND, const char*, int16_t)) {
    return textAndCount(name, f);
}

// One tag type per export, so that an export can have an entry of its own.
namespace tag {
#define ORVOBJ10_EXPORT(ordinal, name, result, parameters) \
    struct name {};
#include "orvobj10_exports.h"
#undef ORVOBJ10_EXPORT
}  // namespace tag

template <typename Tag, typename F>
ExportCommand command(Tag, const char* name, F f) {
    return byForm(name, f);
}

// The exports that are not called as their form says.
ExportCommand command(tag::GETSETTINGS, const char* name, decltype(&GETSETTINGS) f) { return bufferOnly(name, f, 16); }
ExportCommand command(tag::GETINPUT, const char* name, decltype(&GETINPUT) f) { return bufferAndCount(name, f, false); }
ExportCommand command(tag::GETLINEINPUT, const char* name, decltype(&GETLINEINPUT) f) {
    return bufferAndCount(name, f, true);
}
ExportCommand command(tag::GETCONTENTS, const char* name, decltype(&GETCONTENTS) f) {
    return bufferAndCount(name, f, false, kMostGridText);
}
ExportCommand command(tag::GETSCROLLCONTENTS, const char* name, decltype(&GETSCROLLCONTENTS) f) {
    return bufferAndCount(name, f, false, kMostGridText);
}
ExportCommand command(tag::GETSELECTIONTEXT, const char* name, decltype(&GETSELECTIONTEXT) f) {
    return bufferAndCount(name, f, false, kMostGridText);
}
ExportCommand command(tag::GETMODEMOPTIONS, const char* name, decltype(&GETMODEMOPTIONS) f) {
    return modemOptions(name, f);
}
ExportCommand command(tag::FILLLISTWITHMODEMNAMES, const char* name, decltype(&FILLLISTWITHMODEMNAMES)) {
    return modemNames(name);
}
ExportCommand command(tag::INPUTUNTILLOOKUP, const char* name, decltype(&INPUTUNTILLOOKUP) f) {
    return lookupList(name, f, true);
}
ExportCommand command(tag::DISCARDUNTILLOOKUP, const char* name, decltype(&DISCARDUNTILLOOKUP)) {
    return lookupList(name, discardUntilLookup, false);
}
ExportCommand command(tag::GETSOURCEFILENAME, const char* name, decltype(&GETSOURCEFILENAME) f) {
    return bufferAndCount(name, f, true);
}
ExportCommand command(tag::GETDESTFILENAME, const char* name, decltype(&GETDESTFILENAME) f) {
    return bufferAndCount(name, f, true);
}
ExportCommand command(tag::GETTRANSFERFILENAME, const char* name, decltype(&GETTRANSFERFILENAME) f) {
    return bufferAndCount(name, f, true);
}
ExportCommand command(tag::SETDOWNLOADDIR, const char* name, decltype(&SETDOWNLOADDIR) f) { return directory(name, f); }
ExportCommand command(tag::SETCURRENTDIR, const char* name, decltype(&SETCURRENTDIR) f) { return directory(name, f); }
ExportCommand command(tag::SETUPLOADDIR, const char* name, decltype(&SETUPLOADDIR) f) { return directory(name, f); }
ExportCommand command(tag::SETSCRIPTDIR, const char* name, decltype(&SETSCRIPTDIR) f) { return directory(name, f); }
ExportCommand command(tag::GETDOWNLOADDIR, const char* name, decltype(&GETDOWNLOADDIR) f) {
    return bufferOnly(name, f, 1, longestDirectory);
}
ExportCommand command(tag::GETCURRENTDIR, const char* name, decltype(&GETCURRENTDIR) f) {
    return bufferOnly(name, f, 1, longestDirectory);
}
ExportCommand command(tag::GETUPLOADDIR, const char* name, decltype(&GETUPLOADDIR) f) {
    return bufferOnly(name, f, 1, longestDirectory);
}
ExportCommand command(tag::GETSCRIPTDIR, const char* name, decltype(&GETSCRIPTDIR) f) {
    return bufferOnly(name, f, 1, longestDirectory);
}
ExportCommand command(tag::WEP, const char* name, decltype(&WEP)) { return plain(name, wep); }
ExportCommand command(tag::ISCOMMDEBUGVERSION, const char* name, decltype(&ISCOMMDEBUGVERSION)) {
    return plain(name, isCommDebugVersion);
}
ExportCommand command(tag::___EXPORTEDSTUB, const char* name, decltype(&___EXPORTEDSTUB)) {
    return plain(name, exportedStub);
}
ExportCommand command(tag::CREATECOMMOBJECT, const char* name, decltype(&CREATECOMMOBJECT)) {
    return plain(name, createCommObject);
}
ExportCommand command(tag::SETEVENTHANDLER, const char* name, decltype(&SETEVENTHANDLER) f) {
    return procedure<COMMEVENTPROC>(name, f, handOnEvent);
}
ExportCommand command(tag::SETIDLELOOP, const char* name, decltype(&SETIDLELOOP) f) {
    return procedure<COMMIDLEPROC>(name, f, dispatchWhenIdle);
}
ExportCommand command(tag::SETTRANSLATIONTABLE, const char* name, decltype(&SETTRANSLATIONTABLE)) {
    return setTranslationTable(name);
}
ExportCommand command(tag::GETTRANSLATIONTABLE, const char* name, decltype(&GETTRANSLATIONTABLE)) {
    return getTranslationTable(name);
}
ExportCommand command(tag::SETVSCROLLBAR, const char* name, decltype(&SETVSCROLLBAR) f) {
    return scrollBar(name, f, true);
}
ExportCommand command(tag::SETHSCROLLBAR, const char* name, decltype(&SETHSCROLLBAR) f) {
    return scrollBar(name, f, false);
}

// Every export of the list, in ordinal order.
const std::vector<ExportCommand>& table() {
    static const std::vector<ExportCommand> commands = {
#define ORVOBJ10_EXPORT(ordinal, name, result, parameters) command(tag::name{}, #name, &::name),
#include "orvobj10_exports.h"
#undef ORVOBJ10_EXPORT
    };
    return commands;
}

}  // namespace

std::vector<std::string> exportNames() {
    std::vector<std::string> names;
    for (const ExportCommand& c : table()) names.push_back(c.name);
    return names;
}

const ExportCommand* findExport(const std::string& name) {
    for (const ExportCommand& c : table())
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace orvhost

// The comm control library as this program uses it: every export is bound by its
// ordinal when the program starts (bindLibrary), and called through orvlib::NAME with
// the control's handle first. With ORVANEC_TRACE=FILE every call is written to FILE as
// "NAME(arguments) -> result", in the order made, so the configuration and each
// command's calls can be checked from outside.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "orvobj10.h"

namespace orvlib {

// The ordinal of an export, found by name in the interface's table at compile time.
constexpr uint16_t ordinalOf(const char* name) {
    for (const OrvExportName& e : kOrvobj10Exports) {
        const char* a = e.name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return e.ordinal;
    }
    return 0;
}

// By ordinal; slot 0 stays empty.
extern void* slots[kOrvobj10ExportCount + 1];
// Loads the library from dir and binds every export this program uses; false (and a
// message on standard error naming what is missing) when one is not there.
bool bindLibrary(const char* dir);
bool tracing();
// Calls made while this is set are not traced (the driver's polls of the screen).
extern bool traceQuiet;
void trace(const std::string& line);

template <typename T>
std::string show(const T& v) {
    if constexpr (std::is_same_v<T, std::nullptr_t>) {
        return "0";
    } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
        if (!v) return "0";
        std::string out = "\"";
        for (const char* p = v; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c < 32) out += "^" + std::string(1, static_cast<char>(c + 64));
            else out += static_cast<char>(c);
        }
        return out + "\"";
    } else if constexpr (std::is_pointer_v<T>) {
        return v ? "proc" : "0";
    } else {
        return std::to_string(static_cast<long>(v));
    }
}

template <typename... A>
std::string showAll(const A&... a) {
    std::string out;
    ((out += (out.empty() ? "" : ",") + show(a)), ...);
    return out;
}

// How many calls into the library are running now: every one may wait and dispatch
// messages, and code run from those must not destroy the control under them. The
// hook runs when the outermost call has returned.
extern int callDepth;
extern void (*afterOutermostCall)();
struct CallScope {
    CallScope() { ++callDepth; }
    ~CallScope() {
        if (--callDepth == 0 && afterOutermostCall) afterOutermostCall();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

template <typename Fn, typename... A>
auto invoke(const char* name, Fn fn, HWND control, A... a) {
    CallScope scope;
    using R = decltype(fn(control, a...));
    if constexpr (std::is_void_v<R>) {
        fn(control, a...);
        if (tracing()) trace(std::string(name) + "(" + showAll(a...) + ")");
    } else {
        R r = fn(control, a...);
        if (tracing()) trace(std::string(name) + "(" + showAll(a...) + ") -> " + show(r));
        return r;
    }
}

// clang-format off
#define ORVANEC_EXPORTS(X)                                                                                        \
    X(SETNOTIFICATION) X(SETAUTOPROCESS) X(SETAUTOSCROLL) X(SETIDLELOOP) X(SETTRANSFERDIALOGTYPE)                 \
    X(SETINBUFFERSIZE) X(SETRTHRESHOLD) X(SETSTHRESHOLD) X(SETOUTBUFFERSIZE) X(SETCURRENTDIR) X(GETCURRENTDIR)    \
    X(SETDOWNLOADDIR) X(GETDOWNLOADDIR) X(SETUPLOADDIR) X(GETUPLOADDIR) X(SETSCRIPTDIR) X(GETSCRIPTDIR)           \
    X(SETPORT) X(GETPORT) X(SETSETTINGS) X(GETSETTINGS) X(SETHANDSHAKING) X(GETHANDSHAKING) X(SETDIALMODE)       \
    X(GETDIALMODE) X(LOADMODEMOPTIONS) X(SETEMULATION) X(GETEMULATION) X(SETCOLORFILTER) X(GETCOLORFILTER)        \
    X(SETROWS) X(GETROWS) X(SETCOLUMNS) X(GETCOLUMNS) X(SETSCROLLROWS) X(GETSCROLLROWS) X(SETCAPTUREMODE)         \
    X(GETCAPTUREMODE) X(GETAUTOSCROLL) X(SETBACKSPACE) X(GETBACKSPACE) X(SETECHO) X(GETECHO) X(SETPROTOCOL)       \
    X(GETPROTOCOL) X(SETAUTOZMODEM) X(GETAUTOZMODEM) X(SETBEEPONOFF) X(SETPORTOPEN) X(GETPORTOPEN) X(COMPAUSE)   \
    X(OUTPUTMODEM) X(INITMODEM) X(SETAUTOSIZE) X(SETDTR) X(SETCAPTUREFILENAME) X(DOWNLOAD)                        \
    X(WAITUNTILTRANSFERISFINISHED) X(COPYSELECTIONTOCLIPBOARD) X(PASTECLIPBOARD) X(SETCOLOR)                      \
    X(TERMINALPRINTSTRING) X(HANGUP) X(GETCONTENTS)                                                               \
    X(DIAL) X(OUTPUT) X(SETLOOKUPTIMEOUT) X(GETLOOKUPTIMEOUT) X(SETREDIALBUSY) X(GETREDIALBUSY)             \
    X(FILLLISTWITHMODEMNAMES) X(UPLOAD) X(GETTRANSFERSTATUS)
// clang-format on
// What the script interpreter uses beyond the list above.
#define ORVANEC_SCRIPT_EXPORTS(X) X(SETSCRIPTBUSY) X(SETSCRIPTLOOKUP) X(GETSCRIPTFOUND)

#define ORVANEC_CALL(NAME)                                                                                 \
    static_assert(ordinalOf(#NAME) != 0, #NAME " has no ordinal");                                         \
    template <typename... A>                                                                               \
    inline auto NAME(HWND control, A... a) {                                                               \
        return invoke(#NAME, reinterpret_cast<decltype(&::NAME)>(slots[ordinalOf(#NAME)]), control, a...); \
    }
ORVANEC_EXPORTS(ORVANEC_CALL)
ORVANEC_SCRIPT_EXPORTS(ORVANEC_CALL)
#undef ORVANEC_CALL

// An export outside the list above, by its name; traced as the others. Every export
// of the library is looked up at the start, so this finds any one the library has;
// one it lacks does nothing and gives 0.
template <typename Fn, typename... A>
auto callByName(const char* name, HWND control, A... a) {
    auto fn = reinterpret_cast<Fn>(slots[ordinalOf(name)]);
    using R = decltype(fn(control, a...));
    if (!fn) return R();
    return invoke(name, fn, control, a...);
}
#define ORVLIB_CALL(NAME, ...) orvlib::callByName<decltype(&::NAME)>(#NAME, __VA_ARGS__)

}  // namespace orvlib

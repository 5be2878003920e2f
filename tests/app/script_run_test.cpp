// The script interpreter in its dialog, on a control whose COM1 is the scripted
// device, on the virtual clock: small scripts per command family, what they send,
// show and call on the control (read from the program's call trace), their errors,
// the automatic download kept off during a run, and Cancel inside every wait.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_state.h"
#include "library.h"
#include "script.h"
#include "support/port_fixture.h"

using orvobj::CommObject, orvobj::findCommObject;

AppState app;
HWND mainWindow = 0;

namespace {

namespace fs = std::filesystem;

const std::string kTracePath = [] {
    std::string path = (fs::temp_directory_path() / ("orvanec_script_test." + std::to_string(getpid()))).string();
    setenv("ORVANEC_TRACE", path.c_str(), 1);
    return path;
}();
// The trace goes when the tests are done.
struct TraceRemover {
    ~TraceRemover() { std::remove(kTracePath.c_str()); }
} traceRemover;

// The trace file's size now (it is made by the first call traced).
uintmax_t traceSize() { return fs::exists(kTracePath) ? fs::file_size(kTracePath) : 0; }

// What a fake transfer saw, and when it ends.
struct FakeTransfer {
    std::string cwd, name;
    int calls = 0;
    DWORD lastsMs = 0;
};
FakeTransfer fake;
HWND fakeControl = 0;

void endFakeTransfer(HWND, UINT, UINT id, DWORD) {
    KillTimer(0, id);
    if (CommObject* o = findCommObject(fakeControl)) o->transfer.transferStatus = 0;
}

int16_t startFakeTransfer(HWND control, const char* name) {
    fake.cwd = fs::current_path().string();
    fake.name = name ? name : "(null)";
    ++fake.calls;
    fakeControl = control;
    findCommObject(control)->transfer.transferStatus = 1;
    SetTimer(0, 0, fake.lastsMs, endFakeTransfer);
    return 1;
}

class ScriptTest : public orvtest::PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
#define ORVANEC_TEST_BIND(NAME) orvlib::slots[orvlib::ordinalOf(#NAME)] = reinterpret_cast<void*>(&::NAME);
        ORVANEC_EXPORTS(ORVANEC_TEST_BIND)
        ORVANEC_SCRIPT_EXPORTS(ORVANEC_TEST_BIND)
#undef ORVANEC_TEST_BIND
        orvlib::slots[orvlib::ordinalOf("DOWNLOAD")] = reinterpret_cast<void*>(&startFakeTransfer);
        orvlib::slots[orvlib::ordinalOf("UPLOAD")] = reinterpret_cast<void*>(&startFakeTransfer);
        fake = FakeTransfer{};
        fake.lastsMs = 1000;
        ASSERT_TRUE(registerScriptDialog());
        useTty();
        open();
        SETAUTOPROCESS(control, 3);
        mainWindow = top;
        app = AppState{};
        app.controlWindow = control;
        dir = fs::temp_directory_path() / ("orvanec_scripts." + std::to_string(getpid()));
        fs::remove_all(dir);
        for (const char* sub : {"scripts", "down", "up"}) fs::create_directories(dir / sub);
        setDir(app.scriptDir, dir / "scripts");
        setDir(app.downloadDir, dir / "down");
        setDir(app.uploadDir, dir / "up");
        setDir(app.currentDir, dir);
        SETSCRIPTDIR(control, app.scriptDir);
        SETDOWNLOADDIR(control, app.downloadDir);
        SETUPLOADDIR(control, app.uploadDir);
        SETCURRENTDIR(control, app.currentDir);
        fs::current_path(dir);
        orv::headless::clearRecords();
        traceStart = traceSize();
    }
    void TearDown() override {
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
        PortTest::TearDown();
    }
    // A new control and directories for the next case of a table.
    void fresh() {
        TearDown();
        SetUp();
    }
    static void setDir(char* field, const fs::path& p) { std::snprintf(field, 129, "%s", p.c_str()); }

    void writeScript(const std::string& text, const char* name = "T.SCR") {
        std::ofstream(dir / "scripts" / name, std::ios::binary) << text;
    }
    // Runs the script text as T.SCR; returns the virtual time it took.
    DWORD run(const std::string& text) {
        writeScript(text);
        DWORD start = GetTickCount();
        runScript(control, "T.SCR");
        return GetTickCount() - start;
    }
    // The calls made on the control since the test started.
    std::vector<std::string> calls() {
        std::ifstream in(kTracePath);
        in.seekg(static_cast<std::streamoff>(traceStart));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    bool called(const std::string& call) {
        for (const std::string& c : calls())
            if (c.rfind(call, 0) == 0) return true;
        return false;
    }
    int timesCalled(const std::string& call) {
        int n = 0;
        for (const std::string& c : calls()) n += c.rfind(call, 0) == 0;
        return n;
    }
    const std::vector<std::string>& statuses() { return lastScriptRun().statuses; }
    bool showed(const std::string& text) {
        for (const std::string& s : statuses())
            if (s == text) return true;
        return false;
    }
    std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : orv::headless::messageBoxes()) out.push_back(b.caption + ": " + b.text);
        return out;
    }
    void arriveAt(DWORD ms, const std::string& bytes) { orv::commscript::arriveAfter(device, ms, bytes); }
    // Presses the dialog's Cancel button ms after the script has started.
    static void cancelAfter(DWORD ms) {
        SetTimer(0, 0, ms, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(0, id);
            if (HWND dialog = lastScriptRun().dialog) PostMessage(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        });
    }

    fs::path dir;
    uintmax_t traceStart = 0;
};

// --- The waits: WAITFOR, LOOKFOR and their SEND line ---

TEST_F(ScriptTest, WaitForSendsTheReplyAfterTheSendDelay) {
    arriveAt(200, "Welcome\r\nlogin: ");
    run("WAITFOR \"ogin:\"\nSEND \"guest^M\"\n");
    EXPECT_EQ(device->sent, "guest\r");
    std::vector<std::string> c = calls();
    auto at = [&](const std::string& call) {
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].rfind(call, 0) == 0) return static_cast<long>(i);
        return -1L;
    };
    EXPECT_LT(at("SETSCRIPTLOOKUP(\"ogin:\")"), at("GETSCRIPTFOUND() -> 1"));
    EXPECT_EQ(at("COMPAUSE(50)"), at("GETSCRIPTFOUND() -> 1") + 1) << "the send delay follows the match";
    EXPECT_EQ(at("OUTPUTMODEM(\"guest^M\")"), at("COMPAUSE(50)") + 1);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ScriptTest, WaitFamiliesAndTheirErrors) {
    struct Case {
        const char* what;
        std::string script;
        std::string arrives;  // at 100 ms; empty: nothing arrives
        std::string sent;
        std::vector<std::string> shown;  // statuses after the script's name
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"WAITFOR times out, pauses and cancels",
         "WAITIME \"400\"\nWAITFOR \"ogin:\"\nSEND \"x\"\nSENDNOW \"after\"\n",
         "",
         "",
         {"WAITFOR Timed Out!"},
         {}},
        {"LOOKFOR not found goes on after its SEND",
         "WAITIME \"400\"\nLOOKFOR \"zzz\"\nSEND \"x\"\nSENDNOW \"y\"\n",
         "",
         "y",
         {"Not Found"},
         {}},
        {"LOOKFOR found sends", "LOOKFOR \"zzz\"\nSEND \"x\"\nSENDNOW \"y\"\n", "..zzz", "xy", {}, {}},
        {"case does not matter", "waitfor \"LOGIN:\"\nsend \"x\"\n", "Login: ", "x", {}, {}},
        {"an empty SEND goes on without waiting", "WAITFOR \"never\"\nSEND \"\"\nSENDNOW \"z\"\n", "", "z", {}, {}},
        {"WAITFOR without SEND", "WAITFOR \"a\"\nSENDNOW \"b\"\n", "a", "", {}, {"Scripts: ERROR in Script File!."}},
        {"WAITFOR on the last line", "WAITFOR \"a\"\n", "a", "", {}, {"Scripts: ERROR in Script File!."}},
        {"LOOKFOR without SEND",
         "LOOKFOR \"a\"\nJLINE \"0\"\n",
         "a",
         "",
         {},
         {"Scripts: ERROR in Script File!(SEND)."}},
        {"JTOIF without JLINE", "JTOIF \"a\"\nSEND \"b\"\n", "a", "", {}, {"Scripts: ERROR in Script File!(SEND)."}},
        {"a SEND of its own", "SEND \"x\"\nSENDNOW \"y\"\n", "", "", {"Script ERROR!"}, {}},
        {"a JLINE of its own", "JLINE \"0\"\n", "", "", {"Script ERROR!"}, {}},
        {"an unknown keyword", "SENDNOW \"a\"\nHELLO \"x\"\nSENDNOW \"b\"\n", "", "a", {"Script ERROR!"}, {}},
        {"WAITFOR without a text", "WAITFOR\nSEND \"x\"\n", "", "", {"Script ERROR!"}, {}},
        {"a wait text of 49 characters",
         "WAITFOR \"" + std::string(49, 'w') + "\"\nSEND \"x\"\n",
         std::string(49, 'w'),
         "x",
         {},
         {}},
        {"a wait text of 50 characters is refused",
         "WAITFOR \"" + std::string(50, 'w') + "\"\nSEND \"x\"\n",
         std::string(50, 'w'),
         "",
         {"Script ERROR!"},
         {}},
        {"a SEND text of 33 characters",
         "WAITFOR \"a\"\nSEND \"" + std::string(33, 's') + "\"\n",
         "a",
         std::string(33, 's'),
         {},
         {}},
        {"a SEND text of 34 characters is refused",
         "WAITFOR \"a\"\nSEND \"" + std::string(34, 's') + "\"\n",
         "a",
         "",
         {"Script ERROR!"},
         {}},
    };
    for (const Case& c : cases) {
        fresh();
        if (!c.arrives.empty()) arriveAt(100, c.arrives);
        run(c.script);
        EXPECT_EQ(device->sent, c.sent) << c.what;
        std::vector<std::string> shown(statuses().begin() + 1, statuses().end());
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(boxes(), c.boxes) << c.what;
        EXPECT_EQ(statuses().front(), "T.SCR") << c.what;
    }
}

TEST_F(ScriptTest, WaitForTimedOutPausesBeforeCancelling) {
    DWORD took = run("WAITIME \"400\"\nWAITFOR \"ogin:\"\nSEND \"x\"\n");
    EXPECT_TRUE(called("COMPAUSE(1500)"));
    EXPECT_GE(took, 400u + 1500u);
    EXPECT_EQ(GETLOOKUPTIMEOUT(control), 10) << "a cancelled script leaves the short look-up time";
}

// --- Jumps ---

TEST_F(ScriptTest, JumpTargets) {
    struct Case {
        const char* what;
        const char* target;
        std::string sent;
        bool complete;
    };
    // Line 0 sends "a"; line 2 waits for "b" (it comes once) and jumps to the target;
    // line 4 ends the script; the script has 5 lines.
    const Case cases[] = {
        {"-1 restarts at line 0", "-1", "aa", true},
        {"0 restarts at line 0", "0", "aa", true},
        {"the number of lines ends quietly", "5", "a", false},
        {"one past it is ignored", "6", "a", true},
        {"below -1 is ignored", "-2", "a", true},
    };
    for (const Case& c : cases) {
        fresh();
        arriveAt(200, "b");
        run(std::string("SENDNOW \"a\"\nWAITIME \"300\"\nJTOIF \"b\"\nJLINE \"") + c.target + "\"\nSCRIPTEND\n");
        EXPECT_EQ(device->sent, c.sent) << c.what;
        EXPECT_EQ(showed("Script is Complete."), c.complete) << c.what;
    }
}

TEST_F(ScriptTest, JumpCommands) {
    struct Case {
        const char* what;
        std::string script;
        std::string arrives;
        std::string sent;
    };
    const Case cases[] = {
        {"JTOIF found jumps", "JTOIF \"ring\"\nJLINE \"3\"\nSENDNOW \"skipped\"\nSENDNOW \"target\"\n", "RING",
         "target"},
        {"JTOIF not found carries on", "WAITIME \"200\"\nJTOIF \"ring\"\nJLINE \"4\"\nSENDNOW \"s\"\nSENDNOW \"t\"\n",
         "", "st"},
        {"JTLINE jumps over a send", "JTLINE \"2\"\nSENDNOW \"skipped\"\nSENDNOW \"x\"\n", "", "x"},
        {"JTLINE to the number of lines ends", "JTLINE \"3\"\nSENDNOW \"x\"\nSCRIPTEND\n", "", ""},
        {"JTLINE out of range is ignored", "JTLINE \"9\"\nSENDNOW \"x\"\n", "", "x"},
        {"comments take no line number", "; a comment\nJTLINE \"2\"\n;\nSENDNOW \"skipped\"\nSENDNOW \"x\"\n", "", "x"},
        {"JTLINE without a number", "JTLINE\nSENDNOW \"x\"\n", "", ""},
    };
    for (const Case& c : cases) {
        fresh();
        if (!c.arrives.empty()) arriveAt(100, c.arrives);
        run(c.script);
        EXPECT_EQ(device->sent, c.sent) << c.what;
    }
}

TEST_F(ScriptTest, JtoifOutOfRangeDoesNotWait) {
    run("JTOIF \"ring\"\nJLINE \"7\"\nSENDNOW \"x\"\n");
    EXPECT_FALSE(called("SETSCRIPTLOOKUP"));
    EXPECT_EQ(device->sent, "x");
}

// --- Sends, delays, pauses, time-outs: the floors ---

TEST_F(ScriptTest, Floors) {
    struct Case {
        const char* lines;
        const char* call;  // the call that shows the value taken
        int nth;           // which of the calls of that name (1: the first); 0: any
    };
    const Case cases[] = {
        {"SENDELAY \"5\"\nSENDNOW \"x\"", "COMPAUSE(50)", 0},
        {"SENDELAY \"9\"\nSENDNOW \"x\"", "COMPAUSE(50)", 0},
        {"SENDELAY \"10\"\nSENDNOW \"x\"", "COMPAUSE(10)", 0},
        {"SENDELAY \"-3\"\nSENDNOW \"x\"", "COMPAUSE(50)", 0},
        {"SENDELAY \"90\"\nSENDNOW \"x\"", "COMPAUSE(90)", 0},
        {"SCRPAUSE \"5\"", "COMPAUSE(10)", 0},
        {"SCRPAUSE \"10\"", "COMPAUSE(10)", 0},
        {"SCRPAUSE \"90\"", "COMPAUSE(90)", 0},
        // The first line's look-up time is always the default; the second shows it.
        {"WAITIME \"50\"\nSENDNOW \"x\"", "SETLOOKUPTIMEOUT(30000)", 2},
        {"WAITIME \"99\"\nSENDNOW \"x\"", "SETLOOKUPTIMEOUT(30000)", 2},
        {"WAITIME \"100\"\nSENDNOW \"x\"", "SETLOOKUPTIMEOUT(100)", 2},
        {"WAITIME \"45000\"\nSENDNOW \"x\"", "SETLOOKUPTIMEOUT(45000)", 2},
    };
    for (const Case& c : cases) {
        fresh();
        run(std::string(c.lines) + "\n");
        std::string name = std::string(c.call).substr(0, std::string(c.call).find('(') + 1);
        std::vector<std::string> named;
        for (const std::string& call : calls())
            if (call.rfind(name, 0) == 0) named.push_back(call);
        bool seen = false;
        for (size_t i = 0; i < named.size(); ++i)
            if ((c.nth == 0 || static_cast<int>(i) == c.nth - 1) && named[i].rfind(c.call, 0) == 0) seen = true;
        EXPECT_TRUE(seen) << c.lines << ": no " << c.call;
    }
}

TEST_F(ScriptTest, SendNowTexts) {
    struct Case {
        const char* what;
        std::string script;
        std::string sent;
        bool error;
    };
    const Case cases[] = {
        {"control characters by caret", "SENDNOW \"ab^M\"\n", "ab\r", false},
        {"33 characters", "SENDNOW \"" + std::string(33, 'n') + "\"\n", std::string(33, 'n'), false},
        {"34 characters are refused", "SENDNOW \"" + std::string(34, 'n') + "\"\nSENDNOW \"z\"\n", "", true},
        {"a blank after the quote: no text", "SENDNOW \"x\" \nSENDNOW \"y\"\n", "y", false},
        {"no argument sends nothing", "SENDNOW\nSENDNOW \"y\"\n", "y", false},
        {"leading blanks", "   SENDNOW \"y\"\n", "y", false},
        {"empty lines do nothing", "\n\n   \nSENDNOW \"y\"\n\n", "y", false},
    };
    for (const Case& c : cases) {
        fresh();
        run(c.script);
        EXPECT_EQ(device->sent, c.sent) << c.what;
        EXPECT_EQ(showed("Script ERROR!"), c.error) << c.what;
    }
}

// --- The end of a script ---

TEST_F(ScriptTest, ScriptEndBeepsOnlyWithSounds) {
    for (uint16_t sounds : {1, 0}) {
        fresh();
        app.soundsOn = sounds;
        run("SENDNOW \"a\"\nSCRIPTEND\nSENDNOW \"b\"\n");
        EXPECT_EQ(device->sent, "a");
        EXPECT_TRUE(showed("Script is Complete."));
        EXPECT_EQ(orv::headless::beeps().size(), sounds ? 1u : 0u);
        EXPECT_TRUE(called("COMPAUSE(150)"));
        EXPECT_EQ(app.scriptName[0], 0) << "no name is left after the dialog";
    }
}

TEST_F(ScriptTest, ScriptBusyOnlyWhileRunning) {
    run("SENDNOW \"a\"\n");
    EXPECT_EQ(timesCalled("SETSCRIPTBUSY(1)"), 1);
    EXPECT_EQ(obj->modem.scriptBusy, 0) << "disarmed at the end";
}

TEST_F(ScriptTest, ModemLookupStillActiveIsEnded) {
    SETREDIALBUSY(control, 1);
    run("SENDNOW \"a\"\n");
    EXPECT_TRUE(called("SETREDIALBUSY(0)"));
}

// --- The script file ---

TEST_F(ScriptTest, UnusableScriptNames) {
    std::ofstream(dir / "OUTSIDE.SCR") << "SENDNOW \"x\"\n";
    fs::create_directories(dir / "scripts" / "SUB.SCR");
    mkfifo((dir / "scripts" / "FIFO.SCR").c_str(), 0600);
    std::ofstream(dir / "scripts" / "BIG.SCR") << std::string(kMaxScriptBytes + 1, '\n');
    for (const char* name : {"MISSING.SCR", "../OUTSIDE.SCR", "scripts/../../OUTSIDE.SCR", "SUB.SCR", "FIFO.SCR",
                             "BIG.SCR", "..\\OUTSIDE.SCR"}) {
        orv::headless::clearRecords();
        runScript(control, name);
        EXPECT_EQ(boxes(), std::vector<std::string>{"ERROR: Script File Name invalid!"}) << name;
        EXPECT_EQ(device->sent, "") << name;
        EXPECT_EQ(app.scriptName[0], 0) << name;
    }
    EXPECT_FALSE(called("SETSCRIPTBUSY(1)"));
    EXPECT_FALSE(called("SETAUTOZMODEM")) << "nothing to restore for a script that never ran";
}

TEST_F(ScriptTest, NoNameRunsNothing) {
    runScript(control, "");
    runScript(control, nullptr);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(called("GETSCRIPTDIR"));
}

TEST_F(ScriptTest, TooLongNameIsRefused) {
    runScript(control, "ABCDEFGHIJ.SCR");
    EXPECT_EQ(boxes(), std::vector<std::string>{"ERROR: Script File Name invalid!"});
}

TEST_F(ScriptTest, ScriptCommandReadsTheChosenNameFromTheScriptsDirectory) {
    writeScript("SENDNOW \"picked\"\n", "PICK.SCR");
    // The user browsed to another directory that has a script of that name too.
    fs::create_directories(dir / "else");
    std::ofstream(dir / "else" / "PICK.SCR") << "SENDNOW \"wrong\"\n";
    static std::string chosen;
    chosen = (dir / "else" / "PICK.SCR").string();
    orv::headless::setFileResponder([](const orv::headless::FileDialogRecord&, std::string* path) {
        *path = chosen;
        return true;
    });
    scriptCommand(control);
    EXPECT_EQ(device->sent, "picked");
    ASSERT_EQ(orv::headless::fileDialogs().size(), 1u);
    const auto& f = orv::headless::fileDialogs()[0];
    EXPECT_FALSE(f.save);
    EXPECT_EQ(f.initialDir, app.scriptDir);
    ASSERT_FALSE(f.filters.empty());
    EXPECT_EQ(f.filters[0].first, "Script files (*.SCR)");
    EXPECT_EQ(f.filters[0].second, "*.SCR");
}

TEST_F(ScriptTest, ScriptCommandCancelledOrShortNameRunsNothing) {
    orv::headless::setFileResponder(nullptr);
    scriptCommand(control);
    std::ofstream(dir / "scripts" / ".SCR") << "SENDNOW \"x\"\n";
    static std::string shortName;
    shortName = (dir / "scripts" / ".SCR").string();
    orv::headless::setFileResponder([](const orv::headless::FileDialogRecord&, std::string* path) {
        *path = shortName;
        return true;
    });
    scriptCommand(control);
    EXPECT_FALSE(called("GETSCRIPTDIR"));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(device->sent, "");
}

// --- The automatic download ---

TEST_F(ScriptTest, AutomaticDownloadOffWhileRunningAndRestoredOnce) {
    struct Case {
        const char* what;
        int16_t before;
        std::string script;
    };
    const Case cases[] = {
        {"on, ended", 1, "SENDNOW \"a\"\n"},
        {"on, ended by SCRIPTEND", 1, "SCRIPTEND\n"},
        {"on, cancelled by an error", 1, "NONSENSE\n"},
        {"on, cancelled by a time-out", 1, "WAITIME \"100\"\nWAITFOR \"x\"\nSEND \"y\"\n"},
        {"off, ended", 0, "SENDNOW \"a\"\n"},
        {"off, cancelled", 0, "NONSENSE\n"},
    };
    for (const Case& c : cases) {
        fresh();
        SETAUTOZMODEM(control, c.before);
        traceStart = traceSize();
        // The setting as the running script sees it.
        static int16_t during;
        during = -1;
        SetTimer(0, 0, 30, [](HWND, UINT, UINT id, DWORD) {
            KillTimer(0, id);
            during = GETAUTOZMODEM(lastScriptRun().control);
        });
        run("SCRPAUSE \"100\"\n" + c.script);
        EXPECT_EQ(during, 0) << c.what;
        EXPECT_EQ(GETAUTOZMODEM(control), c.before) << c.what;
        EXPECT_EQ(timesCalled("SETAUTOZMODEM(1)"), c.before ? 1 : 0) << c.what;
        EXPECT_EQ(timesCalled("SETAUTOZMODEM(0)"), c.before ? 1 : 0) << c.what;
    }
}

TEST_F(ScriptTest, AutomaticDownloadRestoredAfterCancel) {
    SETAUTOZMODEM(control, 1);
    cancelAfter(200);
    run("WAITFOR \"never\"\nSEND \"x\"\n");
    EXPECT_EQ(GETAUTOZMODEM(control), 1);
    EXPECT_EQ(timesCalled("SETAUTOZMODEM(1)"), 1);
}

// --- Cancel ---

TEST_F(ScriptTest, CancelInsideEveryWait) {
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"inside GETSCRIPTFOUND", "WAITFOR \"never\"\nSEND \"x\"\nSENDNOW \"after\"\n"},
        {"inside JTOIF", "JTOIF \"never\"\nJLINE \"0\"\nSENDNOW \"after\"\n"},
        {"inside a long pause", "SCRPAUSE \"600000\"\nSENDNOW \"after\"\n"},
        {"inside a long send delay", "SENDELAY \"600000\"\nSENDNOW \"never sent\"\nSENDNOW \"after\"\n"},
        {"in a loop without a wait", "JTLINE \"0\"\nSENDNOW \"after\"\n"},
        {"in a loop over a line", "SENDELAY \"10\"\nJTLINE \"0\"\n"},
    };
    for (const Case& c : cases) {
        fresh();
        cancelAfter(300);
        DWORD took = run(c.script);
        EXPECT_LT(took, 2000u) << c.what;
        EXPECT_EQ(device->sent, "") << c.what;
        EXPECT_FALSE(showed("WAITFOR Timed Out!")) << c.what;
        EXPECT_EQ(GETLOOKUPTIMEOUT(control), 10) << c.what;
        EXPECT_EQ(obj->modem.scriptBusy, 0) << c.what;
        EXPECT_TRUE(lastScriptRun().stop && lastScriptRun().failed) << c.what;
    }
}

TEST_F(ScriptTest, EscapeInTheDialogCancelsInsideAWait) {
    SetTimer(0, 0, 300, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        HWND focus = GetFocus();
        PostMessage(focus ? focus : lastScriptRun().dialog, WM_KEYDOWN, VK_ESCAPE, MAKELONG(1, 0));
    });
    DWORD took = run("WAITFOR \"never\"\nSEND \"x\"\nSENDNOW \"after\"\n");
    EXPECT_LT(took, 2000u);
    EXPECT_EQ(device->sent, "");
    EXPECT_TRUE(called("SETIDLELOOP(0)")) << "the waits have their own pump again";
}

TEST_F(ScriptTest, QuitWhileWaitingEndsTheScriptAndReachesTheMainLoop) {
    SetTimer(0, 0, 300, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        PostQuitMessage(3);
    });
    DWORD took = run("WAITFOR \"never\"\nSEND \"x\"\nSENDNOW \"after\"\n");
    EXPECT_LT(took, 2000u);
    EXPECT_EQ(device->sent, "");
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(ScriptTest, CancelBeforeTheRunStartsRunsNothing) {
    writeScript("SENDNOW \"x\"\n");
    // The dialog's Cancel before its start timer has run.
    SetTimer(0, 0, 1, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        PostMessage(lastScriptRun().dialog, WM_COMMAND, IDCANCEL, 0);
    });
    runScript(control, "T.SCR");
    EXPECT_EQ(device->sent, "");
}

// --- Transfers ---

TEST_F(ScriptTest, TransfersRunInTheirDirectoryAndTheScriptWaits) {
    DWORD took = run("DOWNFILES\nUPFILES \"a.bin b.bin\"\nUPFILES \"\"\nSENDNOW \"done\"\n");
    EXPECT_EQ(fake.calls, 2);
    EXPECT_EQ(fake.cwd, app.uploadDir) << "the upload ran in the upload directory";
    EXPECT_EQ(fake.name, "a.bin b.bin") << "the argument goes to UPLOAD as one string";
    EXPECT_EQ(fs::current_path(), dir) << "the working directory is back";
    EXPECT_TRUE(called("DOWNLOAD(\"\")"));
    EXPECT_EQ(device->sent, "done");
    EXPECT_GE(took, 2000u) << "both transfers were waited for";
}

TEST_F(ScriptTest, DownloadRunsInTheDownloadDirectory) {
    run("DOWNFILES\n");
    EXPECT_EQ(fake.cwd, app.downloadDir);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(ScriptTest, UpfilesNameOver33IsRefused) {
    run("UPFILES \"" + std::string(34, 'u') + "\"\n");
    EXPECT_EQ(fake.calls, 0);
    EXPECT_TRUE(showed("Script ERROR!"));
}

TEST_F(ScriptTest, CancelInsideATransferWait) {
    SETAUTOZMODEM(control, 1);
    fake.lastsMs = 3000;
    static int16_t autoAtCancel;
    autoAtCancel = -1;
    cancelAfter(500);
    SetTimer(0, 0, 1000, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(0, id);
        autoAtCancel = GETAUTOZMODEM(lastScriptRun().control);
    });
    DWORD took = run("DOWNFILES\nSENDNOW \"after\"\n");
    EXPECT_EQ(autoAtCancel, 1) << "restored at the Cancel, while the transfer still ran";
    EXPECT_GE(took, 3000u) << "the transfer ends on its own (its progress window stops it)";
    EXPECT_EQ(device->sent, "") << "the lines after it are skipped";
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(timesCalled("SETAUTOZMODEM(1)"), 1) << "restored once";
}

}  // namespace

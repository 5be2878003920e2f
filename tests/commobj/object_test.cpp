// The comm control as a client sees it: creation both ways, defaults, events,
// destruction, the export interface and its behaviour on foreign windows.
#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <set>

#include "orvplat/exports.h"
#include "support/control_fixture.h"
#include "support/scripted_device.h"

using orvobj::deliverEvent, orvobj::errParity, orvobj::evCarrier, orvobj::evCts, orvobj::evRing;
using orvobj::findCommObject, orvobj::library;

using orvtest::ControlTest;

namespace {

struct Default {
    const char* what;
    std::function<int32_t(HWND)> read;
    int32_t expected;
};

TEST_F(ControlTest, NewControlReportsItsDefaults) {
    const Default table[] = {
        {"port", GETPORT, 1},
        {"in queue", GETINBUFFERSIZE, 2048},
        {"out queue", GETOUTBUFFERSIZE, 2048},
        {"lookup time limit", GETLOOKUPTIMEOUT, 10000},
        {"dial time limit", GETDIALTIMEOUT, 30000},
        {"automatic ZMODEM", GETAUTOZMODEM, 1},
        {"emulation", GETEMULATION, 0},
        {"colour", GETCOLOR, 7},
        {"columns", GETCOLUMNS, 80},
        {"rows", GETROWS, 24},
        {"scroll rows", GETSCROLLROWS, 0},
        {"cursor column", GETCURSORCOLUMN, 0},
        {"cursor row", GETCURSORROW, 0},
        {"automatic size", GETAUTOSIZE, 2},
        {"capture mode", GETCAPTUREMODE, 0},
        {"echo", GETECHO, 0},
        {"notification", GETNOTIFICATION, 0},
    };
    for (const Default& d : table) EXPECT_EQ(d.read(control), d.expected) << d.what;

    // Fields the port layer reads; their accessors come with it.
    EXPECT_EQ(obj->port.baudRate, 9600);
    EXPECT_EQ(obj->port.parity, 0);
    EXPECT_EQ(obj->port.dataBits, 8);
    EXPECT_EQ(obj->port.stopBits, 0);
    EXPECT_EQ(obj->port.dtrEnable, -1);
    EXPECT_EQ(obj->port.rtsEnable, -1);
    EXPECT_EQ(obj->port.handshaking, 0);
    EXPECT_EQ(obj->port.rThreshold, 0);
    EXPECT_EQ(obj->port.sThreshold, 0);
    EXPECT_EQ(obj->port.pollInterval, 55);
    EXPECT_EQ(obj->port.parityReplace, -1);
    EXPECT_EQ(obj->port.sendLatched, 1);
    EXPECT_EQ(obj->capture.captureFile, HFILE_ERROR);
    EXPECT_EQ(obj->view.savedWidth, 840);
    EXPECT_EQ(obj->view.vScrollKind, 1);
    EXPECT_EQ(obj->view.vScrollWindow, control);
    EXPECT_EQ(obj->view.hScrollWindow, control);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(obj->terminal.translationTable[i], i) << "translation entry " << i;
    EXPECT_STREQ(obj->modem.modemOptions, "Hayes Compatible");
    EXPECT_STREQ(obj->modem.modemOptions + std::strlen("Hayes Compatible") + 1, "ATX4E1V1S7=60&C1^M");
    // Measured from the system font: the width and height of "X".
    EXPECT_GT(obj->view.charWidth, 0);
    EXPECT_GT(obj->view.charHeight, 0);
    EXPECT_EQ(obj->view.font, GetStockObject(SYSTEM_FONT));
}

TEST_F(ControlTest, ControlIsAChildWindowOfItsClassSizedAsAnIcon) {
    char name[32];
    GetClassName(control, name, sizeof name);
    EXPECT_STREQ(name, "OrvaneObject");
    EXPECT_EQ(GetParent(control), top);
    EXPECT_TRUE(GetWindowLong(control, GWL_STYLE) & WS_CHILD);
    RECT r;
    GetWindowRect(control, &r);
    // Seven eighths of the 32-pixel icon, whatever size it is given.
    EXPECT_EQ(r.right - r.left, 28);
    EXPECT_EQ(r.bottom - r.top, 28);
    MoveWindow(control, 0, 0, 300, 200, TRUE);
    GetWindowRect(control, &r);
    EXPECT_EQ(r.right - r.left, 28);
}

TEST_F(ControlTest, ControlCreatedByClassNameWorksLikeOne) {
    HWND byName = CreateWindow("OrvaneObject", "", WS_CHILD, 0, 0, 100, 100, top, 9, GetCurrentInstance(), nullptr);
    ASSERT_NE(byName, 0);
    EXPECT_EQ(GETROWS(byName), 24);
    EXPECT_EQ(GETCONTENTSLENGTH(byName), 48);
    EXPECT_EQ(GetDlgCtrlID(byName), 9);
    EXPECT_NE(DESTROYCOMMOBJECT(byName), 0);
    EXPECT_FALSE(IsWindow(byName));
}

TEST_F(ControlTest, EventsReachTheParentAsCommandsUnlessAHandlerIsSet) {
    HWND child = CreateWindow("OrvaneObject", "", WS_CHILD, 0, 0, 10, 10, top, 42, GetCurrentInstance(), nullptr);
    EXPECT_EQ(deliverEvent(child, evCarrier), 77);  // the parent's result is passed back
    ASSERT_EQ(orvtest::parentCommands().size(), 1u);
    EXPECT_EQ(orvtest::parentCommands()[0].id, 42);
    EXPECT_EQ(orvtest::parentCommands()[0].control, child);
    EXPECT_EQ(orvtest::parentCommands()[0].code, evCarrier);
    EXPECT_EQ(findCommObject(child)->client.lastEvent, evCarrier);

    static std::vector<std::tuple<HWND, int16_t, int16_t>> handled;
    handled.clear();
    COMMEVENTPROC handler = [](HWND c, int16_t id, int16_t code) -> int32_t {
        handled.emplace_back(c, id, code);
        return 123456;
    };
    EXPECT_EQ(SETEVENTHANDLER(child, handler), handler);
    EXPECT_EQ(deliverEvent(child, errParity), 123456);
    EXPECT_EQ(orvtest::parentCommands().size(), 1u) << "the parent must receive nothing while a handler is set";
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], std::make_tuple(child, int16_t{42}, int16_t{errParity}));

    SETEVENTHANDLER(child, nullptr);
    deliverEvent(child, evRing);
    EXPECT_EQ(orvtest::parentCommands().size(), 2u);
}

TEST_F(ControlTest, HandlerMayDestroyTheControl) {
    COMMEVENTPROC destroyer = [](HWND c, int16_t, int16_t) -> int32_t { return DESTROYCOMMOBJECT(c); };
    SETEVENTHANDLER(control, destroyer);
    EXPECT_NE(deliverEvent(control, evCts), 0);
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(findCommObject(control), nullptr);
    EXPECT_EQ(deliverEvent(control, evCts), 0);
}

TEST_F(ControlTest, DestroyIsRefusedWhileAWaitRuns) {
    obj->modem.waitDepth = 1;  // as inside a pause or look-up further up the call chain
    EXPECT_NE(DESTROYCOMMOBJECT(control), 0);
    EXPECT_TRUE(IsWindow(control));
    EXPECT_EQ(GETROWS(control), 24);
    obj->modem.waitDepth = 0;
    EXPECT_NE(DESTROYCOMMOBJECT(control), 0);
    EXPECT_FALSE(IsWindow(control));
    EXPECT_EQ(DESTROYCOMMOBJECT(control), 0);
}

TEST_F(ControlTest, DirectoryTextsStayTheClients) {
    char dir[64] = "/srv/down";
    SETDOWNLOADDIR(control, dir);
    std::strcpy(dir, "/srv/changed-later");
    char out[64];
    EXPECT_EQ(GETDOWNLOADDIR(control, out), 18);
    EXPECT_STREQ(out, "/srv/changed-later");
    EXPECT_EQ(GETSCRIPTDIR(control, out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(ControlTest, QueueSizesAndPortWaitForTheNextOpen) {
    orv::commscript::install(3);
    EXPECT_EQ(SETPORT(control, 3), 3);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1) << CommOpenErrorText();
    EXPECT_EQ(SETPORT(control, 4), 3);
    EXPECT_EQ(SETINBUFFERSIZE(control, 512), 2048);
    EXPECT_EQ(SETOUTBUFFERSIZE(control, 512), 2048);
    EXPECT_EQ(SETPORTOPEN(control, 0), 1);
    EXPECT_EQ(SETINBUFFERSIZE(control, 512), 512);
    EXPECT_EQ(GETPORT(control), 3);
    orv::commscript::removeAll();
}

// Every export given a window that is not a comm control returns 0 and changes nothing.
TEST_F(ControlTest, ExportsOnAForeignWindowDoNothing) {
    HWND foreign = orvtest::makeTopWindow();
    SetWindowLong(foreign, 0, 1);  // extra bytes that look like a slot must not matter
    char buffer[300];
    std::memset(buffer, 'z', sizeof buffer);
    uint8_t table[256] = {};
    const std::pair<const char*, std::function<int64_t()>> calls[] = {
        {"GETROWS", [&] { return GETROWS(foreign); }},
        {"SETROWS", [&] { return SETROWS(foreign, 10); }},
        {"SETCOLUMNS", [&] { return SETCOLUMNS(foreign, 10); }},
        {"SETSCROLLROWS", [&] { return SETSCROLLROWS(foreign, 10); }},
        {"SETCURSORROW", [&] { return SETCURSORROW(foreign, 3); }},
        {"SETCOLOR", [&] { return SETCOLOR(foreign, 0x1F); }},
        {"GETCONTENTSLENGTH", [&] { return GETCONTENTSLENGTH(foreign); }},
        {"GETCONTENTS", [&] { return GETCONTENTS(foreign, buffer, sizeof buffer); }},
        {"GETSCROLLCONTENTS", [&] { return GETSCROLLCONTENTS(foreign, buffer, sizeof buffer); }},
        {"SETCONTENTS", [&] { return SETCONTENTS(foreign, "abc", 3); }},
        {"SETEMULATION", [&] { return SETEMULATION(foreign, 2); }},
        {"SETAUTOSCROLL", [&] { return SETAUTOSCROLL(foreign, 1); }},
        {"SETAUTOSIZE", [&] { return SETAUTOSIZE(foreign, 1); }},
        {"SETPORT", [&] { return SETPORT(foreign, 2); }},
        {"SETECHO", [&] { return SETECHO(foreign, 1); }},
        {"SETLOOKUPTIMEOUT", [&] { return SETLOOKUPTIMEOUT(foreign, 5); }},
        {"GETDOWNLOADDIR", [&] { return GETDOWNLOADDIR(foreign, buffer); }},
        {"SETDOWNLOADDIR",
         [&] { return static_cast<int64_t>(reinterpret_cast<intptr_t>(SETDOWNLOADDIR(foreign, "x"))); }},
        {"SETEVENTHANDLER",
         [&] { return static_cast<int64_t>(reinterpret_cast<intptr_t>(SETEVENTHANDLER(foreign, nullptr))); }},
        {"GETTRANSLATIONTABLE",
         [&] { return static_cast<int64_t>(reinterpret_cast<intptr_t>(GETTRANSLATIONTABLE(foreign, table))); }},
        {"DESTROYCOMMOBJECT", [&] { return DESTROYCOMMOBJECT(foreign); }},
        {"GETTRANSFERFILENAME", [&] { return GETTRANSFERFILENAME(foreign, buffer, 8); }},
        {"a handle that names no window", [&] { return GETROWS(static_cast<HWND>(60000)); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), 0) << name;
    EXPECT_TRUE(IsWindow(foreign)) << "DESTROYCOMMOBJECT destroyed a foreign window";
    EXPECT_EQ(buffer[0], 'z') << "a reader wrote into the buffer";
    EXPECT_EQ(table[0], 0);
    SETCOLORFILTER(foreign, 2);
    TERMINALPRINTSTRING(foreign, "abc");
    SETTRANSLATIONTABLE(foreign, table);
    EXPECT_EQ(GETCOLOR(control), 7) << "the real control must be untouched";
}

TEST(Library, StartUpState) {
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(library().iconModeSize.cx, 28);
    EXPECT_EQ(library().tovTransferMessage, RegisterWindowMessage("TovTransfer"));
    EXPECT_GE(library().tovTransferMessage, REGISTERED_MESSAGE_FIRST);
    WNDCLASS wc;
    ASSERT_TRUE(GetClassInfo(0, "OrvaneObject", &wc));
    EXPECT_EQ(wc.cbWndExtra, 4);
    EXPECT_EQ(wc.style & CS_GLOBALCLASS, CS_GLOBALCLASS);
    EXPECT_EQ(wc.hbrBackground, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(ISCOMMDEBUGVERSION(), 0);
}

}  // namespace

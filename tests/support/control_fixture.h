// A top-level window with one comm control on the headless backend, rebuilt for each
// test. Helpers read the screen as text rows.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/library_internal.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "record/comm_object.h"
#include "support/host_window.h"
#include "terminal/emulation.h"
#include "terminal/screen.h"

namespace orvtest {

using orvobj::CommObject, orvobj::TtyOutput, orvobj::findCommObject, orvobj::rowChars;

// WM_COMMAND messages the parent received.
struct CommandRecord {
    WPARAM id;
    HWND control;
    int16_t code;
};
inline std::vector<CommandRecord>& parentCommands() {
    static std::vector<CommandRecord> commands;
    return commands;
}

inline LRESULT recordingParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        parentCommands().push_back(CommandRecord{wParam, LOWORD(lParam), static_cast<int16_t>(HIWORD(lParam))});
        return 77;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

inline HWND makeTopWindow(int16_t width = 800, int16_t height = 600) {
    return makeHostWindow("OrvTestTop", recordingParentProc, width, height);
}

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        parentCommands().clear();
        top = makeTopWindow();
        control = CREATECOMMOBJECT(top);
        ASSERT_NE(control, 0);
        obj = findCommObject(control);
        ASSERT_NE(obj, nullptr);
    }
    void TearDown() override { orv::headless::reset(); }

    // Gives the control a terminal emulation and a window that shows rows x columns.
    void useTty() {
        SETAUTOSIZE(control, 0);
        SETEMULATION(control, 1);
        MoveWindow(control, 0, 0, static_cast<int16_t>(obj->screen.columns * obj->view.charWidth),
                   static_cast<int16_t>(obj->screen.rows * obj->view.charHeight), FALSE);
    }

    // Bytes straight into the character routine, as the TTY emulation receives them.
    void tty(const std::string& bytes) {
        TtyOutput(control, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()));
    }

    std::string row(int16_t r) const {
        std::string s(reinterpret_cast<const char*>(rowChars(obj, r)), static_cast<size_t>(obj->screen.columns));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // Reads a text through its length export and its reader, with an exact buffer.
    std::string readText(int32_t (*length)(HWND), int32_t (*reader)(HWND, char*, int32_t)) {
        int32_t n = length(control);
        std::string s(static_cast<size_t>(n) + 1, '\xAA');
        s.resize(static_cast<size_t>(reader(control, s.data(), n + 1)));
        return s;
    }
    std::string contents() { return readText(GETCONTENTSLENGTH, GETCONTENTS); }
    std::string scrollContents() { return readText(GETSCROLLCONTENTSLENGTH, GETSCROLLCONTENTS); }

    HWND top = 0;
    HWND control = 0;
    CommObject* obj = nullptr;
};

}  // namespace orvtest

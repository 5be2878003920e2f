// A comm control on the headless backend, for the tests of the terminal side.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/comm_object.h"
#include "core/library_internal.h"
#include "orvobj10.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"
#include "terminal/terminal.h"

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        parent = createParent();
        ASSERT_NE(parent, 0);
        control = CREATECOMMOBJECT(parent);
        ASSERT_NE(control, 0);
    }

    static HWND createParent() {
        static const char* kClass = "OrvaneTestParent";
        WNDCLASS existing;
        if (!GetClassInfo(0, kClass, &existing)) {
            WNDCLASS wc{};
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = kClass;
            RegisterClass(&wc);
        }
        return CreateWindow(kClass, "test", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, 0, 0, 0, nullptr);
    }
    void TearDown() override { orv::headless::reset(); }

    CommObject* object() const { return findCommObject(control); }

    void print(const std::string& bytes) const {
        printToTerminal(control, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()));
    }

    // Row r of the grid (negative: scroll-back) without its trailing blanks.
    std::string rowText(int16_t r) const {
        CommObject* o = object();
        const uint8_t* chars = rowChars(o, r);
        return std::string(reinterpret_cast<const char*>(chars), static_cast<size_t>(trimmedLength(chars, o->columns)));
    }

    uint8_t attrAt(int16_t r, int16_t c) const { return rowAttrs(object(), r)[c]; }

    HWND parent = 0;
    HWND control = 0;
};

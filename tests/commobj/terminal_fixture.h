// The shared control fixture with what the emulation and capture tests read: bytes
// printed through the data path, row texts of screen and scroll-back, cell attributes.
#pragma once
#include <string>

#include "support/control_fixture.h"
#include "terminal/screen.h"

using orvobj::CommObject, orvobj::findCommObject, orvobj::printToTerminal, orvobj::rowAttrs;
using orvobj::rowChars, orvobj::trimmedLength;

class TerminalTest : public orvtest::ControlTest {
protected:
    CommObject* object() const { return findCommObject(control); }

    void print(const std::string& bytes) const {
        printToTerminal(control, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int16_t>(bytes.size()));
    }

    // Row r of the grid (negative: scroll-back) without its trailing blanks.
    std::string rowText(int16_t r) const {
        CommObject* o = object();
        const uint8_t* chars = rowChars(o, r);
        return std::string(reinterpret_cast<const char*>(chars),
                           static_cast<size_t>(trimmedLength(chars, o->screen.columns)));
    }

    uint8_t attrAt(int16_t r, int16_t c) const { return rowAttrs(object(), r)[c]; }
};

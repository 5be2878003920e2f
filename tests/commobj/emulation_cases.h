// The compact case format of the emulation tables: blocks of input bytes, each
// printed as one call (so sequences can be split between them), then the expected
// screen, cells, cursor and the bytes replied on the line.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct Block {
    std::string bytes;
    int16_t emulation = -1;  // switch to this emulation before the block; -1 keeps it
};

struct RowText {
    int16_t row;       // negative: scroll-back line
    std::string text;  // trailing blanks removed
};

struct CellAttr {
    int16_t row, column;
    uint8_t attr;
};

struct StartState {
    std::string text;                           // printed first, in the TTY emulation
    int16_t cursorRow = -1, cursorColumn = -1;  // then placed here (-1: where the text left it)
    int16_t color = 7;
    int16_t scrollRows = 0;
    int16_t columns = 80, rows = 24;
    bool portOpen = true;
};

struct EmulationCase {
    const char* name;
    StartState start;
    std::vector<Block> blocks;
    // Every screen row not listed must be blank; listed scroll-back lines must match.
    std::vector<RowText> rows;
    std::vector<CellAttr> attrs;
    int16_t cursorRow, cursorColumn;
    std::string reply;         // every byte written to the line, in order
    int16_t color = -1;        // -1: not checked
    int16_t escapeLength = 0;  // a sequence still open at the end
};

// Failure messages name the case, not its bytes.
inline void PrintTo(const EmulationCase& c, std::ostream* os) { *os << c.name; }

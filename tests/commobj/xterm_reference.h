// libvterm's own screen layer as the reference for emulation 5: the same bytes go to it
// and to a control, and every cell and the cursor are compared, the cell as the glyph
// the control should show for the reference's code point.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <string>

#include "terminal/xterm.h"

namespace orvtest {

using orvobj::cp437ForCodePoint;

class VtermReference {
public:
    VtermReference(int rows, int columns) : rows_(rows), columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~VtermReference() { vterm_free(vt_); }
    VtermReference(const VtermReference&) = delete;
    VtermReference& operator=(const VtermReference&) = delete;

    // Whole characters only: libvterm 0.1.4 takes a UTF-8 character cut between two
    // writes for two bad ones, so the bytes of an unfinished one wait for the rest.
    void feed(const uint8_t* bytes, size_t count) {
        held_.append(reinterpret_cast<const char*>(bytes), count);
        size_t keep = 0;
        for (size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
            auto b = static_cast<uint8_t>(held_[held_.size() - back]);
            if ((b & 0xC0) == 0x80) continue;
            size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            keep = back < length ? back : 0;
            break;
        }
        vterm_input_write(vt_, held_.data(), held_.size() - keep);
        held_.erase(0, held_.size() - keep);
    }

    // The byte the control shows for the reference's cell: blanks and the right half
    // of a double-width character are spaces.
    uint8_t expectedByte(int row, int column) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        uint32_t c = cell.chars[0];
        if (c == 0 || c == static_cast<uint32_t>(-1)) return 0x20;
        return cp437ForCodePoint(c);
    }
    VTermPos cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    int rows() const { return rows_; }
    int columns() const { return columns_; }

private:
    int rows_, columns_;
    VTerm* vt_;
    VTermScreen* screen_;
    std::string held_;
};

}  // namespace orvtest

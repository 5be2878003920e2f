// libvterm as the reference terminal of the emulation benchmarks: 80 x 25 with a
// scroll-back that keeps a copy of each line leaving the top, fed in the data path's
// chunks, its screen read back as text rows without trailing blanks.
#pragma once
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace benchref {

constexpr int kRows = 25, kColumns = 80, kScrollBack = 800;
constexpr size_t kChunk = 79;

inline std::vector<std::string> trimmed(std::vector<std::string> rows) {
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    return rows;
}

struct VtermScrollBack {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(size_t{kScrollBack} * kColumns);
    size_t next = 0;
};

inline int pushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* back = static_cast<VtermScrollBack*>(user);
    size_t n = static_cast<size_t>(std::min(cols, kColumns));
    std::memcpy(&back->cells[back->next * kColumns], cells, n * sizeof(VTermScreenCell));
    back->next = (back->next + 1) % kScrollBack;
    return 1;
}

struct Vterm {
    VTerm* vt;
    VTermScreen* screen;
    VtermScrollBack back;
    VTermScreenCallbacks callbacks{};
    Vterm() {
        vt = vterm_new(kRows, kColumns);
        vterm_set_utf8(vt, 0);
        screen = vterm_obtain_screen(vt);
        callbacks.sb_pushline = pushLine;
        vterm_screen_set_callbacks(screen, &callbacks, &back);
        vterm_screen_reset(screen, 1);
    }
    ~Vterm() { vterm_free(vt); }

    double feed(const std::string& s) {
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < s.size(); at += kChunk)
            vterm_input_write(vt, s.data() + at, std::min(kChunk, s.size() - at));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<std::string> text() {
        std::vector<std::string> rows;
        for (int r = 0; r < kRows; ++r) {
            char buffer[kColumns * 4 + 1];
            VTermRect rect{r, r + 1, 0, kColumns};
            size_t n = vterm_screen_get_text(screen, buffer, sizeof buffer - 1, rect);
            rows.emplace_back(buffer, n);
        }
        return trimmed(rows);
    }
};

}  // namespace benchref

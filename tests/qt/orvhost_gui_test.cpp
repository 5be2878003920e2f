// orvhost --gui as a user runs it, without a display: the window terminal on a program
// port, its snapshot read back pixel by pixel, and a shell whose lines start where a
// terminal starts them.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "orvplat/win.h"
#include "support/read_file.h"

namespace {

using orvtest::readFile;

struct GuiRun {
    int status = -1;
    std::string out, err;
    QImage picture;
};

// Runs orvhost --gui on `script` with COM1 described by `port`; the picture lands in the
// artifacts as `png`, or in `picture` when one is named.
GuiRun runGui(const std::string& name, const std::string& script, const std::string& port,
              const std::string& picture = "") {
    std::filesystem::create_directories(ORV_ARTIFACT_DIR);
    std::string base = std::string(ORV_ARTIFACT_DIR) + "/" + name;
    std::ofstream(base + ".scr") << script;
    std::filesystem::remove(base + ".png");
    // Under the sanitizers: the leak checker's scan of dynamic thread storage crashes
    // on this toolchain once Qt's threads exist, unless it leaves that hook alone; and
    // the font library's caches live until exit on purpose.
    std::string sanitizerEnv =
        std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_tls_get_addr=0\" ") +
        "LSAN_OPTIONS=\"suppressions=" + ORV_TEST_DATA_DIR + "/lsan_qt.supp\" ";
    std::string png = picture.empty() ? base + ".png" : picture;
    // A window that stopped turning its message loop would never end: timeout ends it.
    std::string command = sanitizerEnv + "timeout 120 '" + ORV_ORVHOST + "' --gui --snapshot '" + png +
                          "' --port \"1=" + port + "\" '" + base + ".scr' > '" + base + ".out' 2> '" + base + ".err'";
    GuiRun r;
    int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = readFile(base + ".out");
    r.err = readFile(base + ".err");
    r.picture = QImage(QString::fromStdString(png));
    return r;
}

// The screen as orvhost prints it after SCREEN, one entry per row.
std::vector<std::string> screenRows(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| ", 0) == 0) rows.push_back(line.substr(2));
    return rows;
}

LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The width of a cell of the terminal font orvhost uses, measured here on the same
// backend.
int cellWidth() {
    WNDCLASS wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "OrvQtMeasure";
    if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
    HWND window =
        CreateWindow("OrvQtMeasure", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, GetCurrentInstance(), nullptr);
    HDC dc = GetDC(window);
    HFONT font = CreateTerminalFont(16);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint(dc, "M", 1, &size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(font);
    DestroyWindow(window);
    return size.cx;
}

bool bright(const QColor& c) { return c.red() > 128 && c.green() > 128 && c.blue() > 128; }

TEST(OrvhostGuiTest, SnapshotOfAProgramsAnsiScreen) {
    GuiRun r = runGui("orvhost_ansi_screen", "SETPORTOPEN 1\nEXPECT \"painted\" 10000\n",
                      std::string("exec:sh ") + ORV_TEST_DATA_DIR + "/ansi_boxes.sh");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_FALSE(r.picture.isNull()) << r.err;
    const int cw = cellWidth(), ch = 16;
    ASSERT_GT(cw, 4);
    ASSERT_GE(r.picture.width(), 80 * cw) << "the window holds a whole row";
    ASSERT_GE(r.picture.height(), 24 * ch) << "and every row";
    auto at = [&](int row, int column, int dx, int dy) {
        return r.picture.pixelColor(column * cw + dx, row * ch + dy);
    };
    const struct {
        const char* what;
        int row, column;
        bool centre;  // else the corner, which shows the background
        int r, g, b;
    } cells[] = {
        {"blue background of the title", 0, 0, false, 0, 0, 128},
        {"black after the title", 0, 7, false, 0, 0, 0},
        {"red full block", 1, 0, true, 128, 0, 0},
        {"bright green full block", 1, 2, true, 0, 255, 0},
        {"grey background", 5, 1, false, 192, 192, 192},
        {"blank row below the text", 8, 3, true, 0, 0, 0},
    };
    for (const auto& c : cells) {
        QColor got = c.centre ? at(c.row, c.column, cw / 2, ch / 2) : at(c.row, c.column, 0, 0);
        EXPECT_EQ(got.red(), c.r) << c.what;
        EXPECT_EQ(got.green(), c.g) << c.what;
        EXPECT_EQ(got.blue(), c.b) << c.what;
    }
    // Box drawing joins its neighbours: a horizontal line crosses its whole cell, a
    // vertical one its whole height.
    auto crosses = [&](int row, int column, bool horizontal) {
        int across = horizontal ? cw : ch, along = horizontal ? ch : cw;
        for (int i = 0; i < along; ++i) {
            bool all = true;
            for (int j = 0; j < across && all; ++j)
                all = bright(horizontal ? at(row, column, j, i) : at(row, column, i, j));
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(crosses(2, 2, true)) << "double horizontal line";
    EXPECT_TRUE(crosses(3, 0, false)) << "double vertical line";
    EXPECT_FALSE(crosses(2, 2, false)) << "a horizontal line is not a vertical one";
    EXPECT_FALSE(crosses(3, 2, true)) << "blank inside the box";
}

// A shell on the program port: what is typed is echoed by its terminal, Enter ends
// the line, and each line of output starts at the left edge.
TEST(OrvhostGuiTest, ShellLinesStartAtTheLeftEdge) {
    setenv("PS1", "$ ", 1);
    GuiRun r = runGui("orvhost_shell",
                      "SETPORTOPEN 1\n"
                      "EXPECT \"$\" 10000\n"
                      "TYPE \"echo hi^M\"\n"
                      "EXPECT \"^M^Jhi^M^J$\" 10000\n"
                      "SCREEN\n",
                      "exec:sh");
    unsetenv("PS1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(r.picture.isNull()) << r.err;
    std::vector<std::string> rows = screenRows(r.out);
    ASSERT_GE(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0], "$ echo hi");
    EXPECT_EQ(rows[1], "hi");
    EXPECT_EQ(rows[2], "$");
}

// A picture that could not be written is an error, not a finished run.
TEST(OrvhostGuiTest, SnapshotThatCannotBeWrittenFails) {
    GuiRun r = runGui("orvhost_snapshot_full", "TERMINALPRINTSTRING \"x\"\n", "exec:true", "/dev/full");
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("/dev/full: the picture could not be written"), std::string::npos) << r.err;
}

// A program that never stops writing: the pump ends on time, the window takes its
// picture, and the port is still open.
TEST(OrvhostGuiTest, FloodingProgramLeavesTheWindowResponsive) {
    GuiRun r = runGui("orvhost_flood", "SETPORTOPEN 1\nPUMP 1000\nGETPORTOPEN\n", "exec:yes");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("PUMP -> 1000\nGETPORTOPEN -> 1\n"), std::string::npos) << r.out;
    EXPECT_FALSE(r.picture.isNull()) << r.err;
}

}  // namespace

// Line, block and shade characters fill their cells, so neighbouring cells join
// without seams: a frame, a run of blocks and a shaded area drawn at two font sizes
// and read back from the window's picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "record/comm_object.h"
#include "control/library_internal.h"
#include "orvobj10.h"
#include "orvplat/backend.h"
#include "orvplat/win.h"
#include "support/host_window.h"

using orvobj::CommObject, orvobj::findCommObject;

namespace {

void pumpPending() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

bool lit(const QColor& c) { return c.red() > 128 && c.green() > 128 && c.blue() > 128; }

class BoxGlyphTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_STREQ(orv::backend().name(), "qt") << "run with ORVANE_BACKEND=qt";
        top = orvtest::makeHostWindow("OrvBoxGlyphTop", DefWindowProc, 400, 300);
        ASSERT_NE(top, 0);
        control = CREATECOMMOBJECT(top);
        ASSERT_NE(control, 0);
        SendMessage(control, WM_SETFONT, CreateTerminalFont(static_cast<int16_t>(GetParam())), FALSE);
        CommObject* o = findCommObject(control);
        cw = o->view.charWidth, ch = o->view.charHeight;
        MoveWindow(top, 0, 0, static_cast<int16_t>(40 * cw), static_cast<int16_t>(12 * ch), TRUE);
        SETEMULATION(control, 2);
        ShowWindow(control, SW_SHOW);
        // A double frame with a single line across it, blocks, a shaded area.
        TERMINALPRINTSTRING(control,
                            "\xC9\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xBB\r\n"
                            "\xBA    \xB3    \xBA\r\n"
                            "\xC7\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xB6\r\n"
                            "\xBA    \xB3    \xBA\r\n"
                            "\xC8\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xBC\r\n"
                            "\xDB\xDB\xDB\xDB\xDF\xDF\xDC\xDC\r\n"
                            "\xDB\xDB\xDB\xDB\xDD\xDE\xDD\xDE\r\n"
                            "\xB1\xB1\xB1\xB1\xB0\xB0\xB2\xB2\r\n"
                            "\xB1\xB1\xB1\xB1\xB0\xB0\xB2\xB2");
        std::filesystem::create_directories(ORV_ARTIFACT_DIR);
        std::string path = std::string(ORV_ARTIFACT_DIR) + "/qt_box_glyphs_" + std::to_string(GetParam()) + ".png";
        pumpPending();
        ASSERT_TRUE(SaveWindowImage(top, path.c_str()));
        image = QImage(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
    }
    void TearDown() override { DestroyWindow(top); }

    bool on(int x, int y) const { return lit(image.pixelColor(x, y)); }
    // A pixel row of cell row `row` lit from x0 to x1, or a pixel column of cell column
    // `column` lit from y0 to y1 (both ends included).
    bool rowRunsAcross(int row, int x0, int x1) const {
        for (int dy = 0; dy < ch; ++dy) {
            bool all = true;
            for (int x = x0; x <= x1 && all; ++x) all = on(x, row * ch + dy);
            if (all) return true;
        }
        return false;
    }
    bool columnRunsDown(int column, int y0, int y1) const {
        for (int dx = 0; dx < cw; ++dx) {
            bool all = true;
            for (int y = y0; y <= y1 && all; ++y) all = on(column * cw + dx, y);
            if (all) return true;
        }
        return false;
    }
    int middleX(int column) const { return column * cw + cw / 2; }
    int middleY(int row) const { return row * ch + ch / 2; }
    int litRows(int row, int column) const {  // rows of the cell with every pixel lit
        int n = 0;
        for (int dy = 0; dy < ch; ++dy) {
            bool all = true;
            for (int dx = 0; dx < cw && all; ++dx) all = on(column * cw + dx, row * ch + dy);
            n += all;
        }
        return n;
    }

    HWND top = 0, control = 0;
    int cw = 0, ch = 0;
    QImage image;
};

TEST_P(BoxGlyphTest, LinesJoinAcrossCellsAndAtTheirCrossings) {
    // Corner to corner: the frame's lines reach through every cell between its corners.
    EXPECT_TRUE(rowRunsAcross(0, middleX(0), middleX(10))) << "the frame's top";
    EXPECT_TRUE(rowRunsAcross(4, middleX(0), middleX(10))) << "the frame's bottom";
    EXPECT_TRUE(columnRunsDown(0, middleY(0), middleY(4))) << "the frame's left side";
    EXPECT_TRUE(columnRunsDown(10, middleY(0), middleY(4))) << "the frame's right side";
    // The single lines across it run from one side of the frame into the other.
    EXPECT_TRUE(rowRunsAcross(2, cw - 1, 10 * cw)) << "the single line across";
    EXPECT_TRUE(columnRunsDown(5, ch - 1, 4 * ch)) << "the single line down";
    // A double line is two strokes, a single one one: a line across a cell is not a fill.
    EXPECT_EQ(litRows(0, 2), litRows(4, 2));
    EXPECT_LT(litRows(0, 2), ch / 2);
    EXPECT_EQ(litRows(1, 2), 0) << "blank inside the frame";
}

TEST_P(BoxGlyphTest, BlocksAndShadesFillTheirCellsEvenly) {
    for (int x = 0; x < 4 * cw; ++x)
        for (int y = 5 * ch; y < 7 * ch; ++y) ASSERT_TRUE(on(x, y)) << "a seam in the blocks at " << x << "," << y;
    // Half blocks: exactly their half.
    EXPECT_EQ(litRows(5, 4), ch / 2) << "upper half";
    EXPECT_TRUE(on(4 * cw, 5 * ch) && !on(4 * cw, 6 * ch - 1));
    EXPECT_TRUE(!on(6 * cw, 5 * ch) && on(6 * cw, 6 * ch - 1)) << "lower half";
    EXPECT_TRUE(on(4 * cw, 6 * ch) && !on(5 * cw - 1, 6 * ch)) << "left half";
    EXPECT_TRUE(!on(5 * cw, 6 * ch) && on(6 * cw - 1, 6 * ch)) << "right half";
    // A shade is one even colour over every pixel of its area, and the three differ.
    auto evenOver = [&](int first, int last) {
        QColor c = image.pixelColor(first * cw, 7 * ch);
        for (int x = first * cw; x < (last + 1) * cw; ++x)
            for (int y = 7 * ch; y < 9 * ch; ++y)
                if (image.pixelColor(x, y) != c) return QColor();
        return c;
    };
    QColor light = evenOver(4, 5), medium = evenOver(0, 3), dark = evenOver(6, 7);
    ASSERT_TRUE(light.isValid() && medium.isValid() && dark.isValid()) << "a shaded area shows a pattern or a seam";
    EXPECT_LT(light.red(), medium.red());
    EXPECT_LT(medium.red(), dark.red());
}

INSTANTIATE_TEST_SUITE_P(FontSizes, BoxGlyphTest, ::testing::Values(16, 25));

}  // namespace

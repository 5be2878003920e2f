// The comm control in a real window on the Qt backend (run under
// QT_QPA_PLATFORM=offscreen): a known ANSI screen read back from a snapshot, and the
// window working on while the program waits.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "record/comm_object.h"
#include "control/library_internal.h"
#include "orvobj10.h"
#include "orvplat/backend.h"
#include "orvplat/comm.h"
#include "orvplat/win.h"

using orvobj::CommObject, orvobj::deadlineAfter, orvobj::deadlinePassed, orvobj::findCommObject;
using orvobj::idleStep;

namespace {

LRESULT topProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void pumpPending() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

struct Counts {
    long paints = 0, blinks = 0;
};

Counts qtCounts() {
    using CountersProc = void (*)(long*, long*);
    // The backend module is loaded privately; find it by its file.
    void* module = dlopen(ORV_QT_MODULE, RTLD_NOW | RTLD_NOLOAD);
    auto proc = module ? reinterpret_cast<CountersProc>(dlsym(module, "orvQtCounters")) : nullptr;
    EXPECT_NE(proc, nullptr) << ORV_QT_MODULE;
    Counts c;
    if (proc) proc(&c.paints, &c.blinks);
    return c;
}

class QtWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_STREQ(orv::backend().name(), "qt") << "run with ORVANE_BACKEND=qt";
        WNDCLASS wc;
        wc.lpfnWndProc = topProc;
        wc.lpszClassName = "OrvQtTestTop";
        if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
        top = CreateWindow("OrvQtTestTop", "Orvane test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0,
                           GetCurrentInstance(), nullptr);
        ASSERT_NE(top, 0);
        control = CREATECOMMOBJECT(top);
        ASSERT_NE(control, 0);
        obj = findCommObject(control);
        SendMessage(control, WM_SETFONT, CreateTerminalFont(16), FALSE);
        cw = obj->view.charWidth;
        ch = obj->view.charHeight;
        MoveWindow(top, 0, 0, static_cast<int16_t>(80 * cw), static_cast<int16_t>(24 * ch), TRUE);
        SETEMULATION(control, 2);
        ShowWindow(control, SW_SHOW);
        pumpPending();
    }
    void TearDown() override { DestroyWindow(top); }

    QImage snapshot(const std::string& name) {
        pumpPending();
        std::filesystem::create_directories(ORV_ARTIFACT_DIR);
        std::string path = std::string(ORV_ARTIFACT_DIR) + "/" + name;
        EXPECT_TRUE(SaveWindowImage(top, path.c_str()));
        QImage image(QString::fromStdString(path));
        EXPECT_FALSE(image.isNull()) << path;
        return image;
    }
    QColor pixel(const QImage& image, int row, int column, int dx, int dy) {
        return image.pixelColor(column * cw + dx, row * ch + dy);
    }
    // The corner pixel of a cell shows its background.
    QColor background(const QImage& image, int row, int column) { return pixel(image, row, column, 0, 0); }
    QColor centre(const QImage& image, int row, int column) { return pixel(image, row, column, cw / 2, ch / 2); }

    HWND top = 0, control = 0;
    CommObject* obj = nullptr;
    int cw = 0, ch = 0;
};

void expectColour(const QColor& got, int r, int g, int b, const char* what) {
    EXPECT_EQ(got.red(), r) << what;
    EXPECT_EQ(got.green(), g) << what;
    EXPECT_EQ(got.blue(), b) << what;
}

bool bright(const QColor& c) { return c.red() > 128 && c.green() > 128 && c.blue() > 128; }

TEST_F(QtWindowTest, AnsiScreenWithBoxDrawingAndAHeldSelection) {
    ASSERT_GT(cw, 4);
    ASSERT_EQ(ch, 16);
    TERMINALPRINTSTRING(control,
                        "\x1b[1;33;44mTITLE\x1b[0m\r\n"
                        "\x1b[31m\xDB\xDB\x1b[1;32m\xDB\x1b[0m\r\n"
                        "\r\n"
                        "\xC9\xCD\xCD\xCD\xBB\r\n"
                        "\xBA   \xBA\r\n"
                        "\xC8\xCD\xCD\xCD\xBC\r\n"
                        "\r\n"
                        "\x1b[30;47mblack on grey\x1b[0m\r\n"
                        "\r\n"
                        "select me\x1b[21;1H");
    // Held selection over "select" on row 9.
    SendMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(0, static_cast<WORD>(9 * ch + 2)));
    SendMessage(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(6 * cw), static_cast<WORD>(9 * ch + 2)));
    ASSERT_EQ(GETSELECTIONLENGTH(control), 6);

    QImage image = snapshot("qt_ansi_screen.png");
    ASSERT_GE(image.width(), 80 * cw);
    expectColour(background(image, 0, 0), 0, 0, 128, "blue background of the title");
    expectColour(background(image, 0, 6), 0, 0, 0, "black after the title");
    expectColour(centre(image, 1, 0), 128, 0, 0, "red full block");
    expectColour(centre(image, 1, 2), 0, 255, 0, "bright green full block");
    expectColour(background(image, 7, 3), 192, 192, 192, "grey background");
    expectColour(background(image, 9, 1), 255, 255, 255, "selected cell drawn white while the button is held");
    expectColour(background(image, 9, 8), 0, 0, 0, "cell after the selection");

    // Box drawing: the double horizontal line crosses its whole cell, the vertical
    // one its whole height, so neighbouring cells join.
    auto crossesRow = [&](int row, int column) {
        for (int dy = 0; dy < ch; ++dy) {
            bool all = true;
            for (int dx = 0; dx < cw && all; ++dx) all = bright(pixel(image, row, column, dx, dy));
            if (all) return true;
        }
        return false;
    };
    auto crossesColumn = [&](int row, int column) {
        for (int dx = 0; dx < cw; ++dx) {
            bool all = true;
            for (int dy = 0; dy < ch && all; ++dy) all = bright(pixel(image, row, column, dx, dy));
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(crossesRow(3, 2)) << "double horizontal line (0xCD)";
    EXPECT_TRUE(crossesColumn(4, 0)) << "double vertical line (0xBA)";
    EXPECT_FALSE(crossesColumn(3, 2)) << "a horizontal line is not a vertical one";
    EXPECT_FALSE(crossesRow(4, 2)) << "blank inside the box";
    SendMessage(control, WM_LBUTTONUP, 0, 0);
}

// A one-second wait of the library (idle steps until a deadline, as its pauses,
// look-ups and flushes run): the caret blinks, and output that arrives on a timer
// early in the wait is painted.
// A flood shows exactly what drawing every operation at once shows: the same stream
// into two controls, one drawn as the backend defers it, one with every operation
// drawn and shown at once, pictures compared pixel by pixel, mid-stream and at the end.
void immediateDrawing(bool on) {
    void* module = dlopen(ORV_QT_MODULE, RTLD_NOLOAD | RTLD_NOW);
    auto proc = module ? reinterpret_cast<void (*)(int)>(dlsym(module, "orvQtImmediateDrawing")) : nullptr;
    ASSERT_NE(proc, nullptr);
    proc(on ? 1 : 0);
}

std::string floodStream() {
    std::string s;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    while (s.size() < 60000) {
        switch (next(9)) {
        case 0: s += "\x1b[" + std::to_string(1 + next(24)) + ";" + std::to_string(1 + next(70)) + "H\x1b[K"; break;
        case 1: s += "\x1b[1;" + std::to_string(30 + next(8)) + ";" + std::to_string(40 + next(8)) + "m"; break;
        case 2: s += "\xC9" + std::string(30, '\xCD') + "\xBB\r\n"; break;
        case 3: s += "\x1b[2J"; break;
        case 4: s += "\x1b[24;1H\r\n\r\n"; break;
        default:
            for (int w = 0; w < 7; ++w) s += "word" + std::to_string(next(1000)) + ' ';
            s += "\x1b[0m\r\n";
        }
    }
    return s;
}

// Pixels of two snapshots that differ, or -1 when they cannot be compared.
long differingPixels(HWND deferred, HWND immediate, const std::string& name) {
    std::filesystem::create_directories(ORV_ARTIFACT_DIR);
    std::string deferredPath = std::string(ORV_ARTIFACT_DIR) + "/" + name + "_deferred.png";
    std::string immediatePath = std::string(ORV_ARTIFACT_DIR) + "/" + name + "_immediate.png";
    if (!SaveWindowImage(deferred, deferredPath.c_str()) || !SaveWindowImage(immediate, immediatePath.c_str()))
        return -1;
    QImage a(QString::fromStdString(deferredPath)), b(QString::fromStdString(immediatePath));
    if (a.isNull() || a.size() != b.size()) return -1;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// What the screen shows of the window: the offscreen platform's copy of what was
// flushed to it, after the frames due have been shown.
QImage shownOnScreen(const char* title) {
    for (int i = 0; i < 12; ++i) {
        pumpPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        usleep(5000);
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QString::fromLatin1(title))
            return QGuiApplication::primaryScreen()
                ->grabWindow(w->winId())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
    return QImage();
}

// A terminal shows its whole window after every line while most of it, the space
// below its last line, stays as it was: the screen must still get every change, in
// that space too (a clear, a line drawn there by another call, a fill of it in
// another colour), and in windows of whole and cut-off rows.
TEST_F(QtWindowTest, TheScreenShowsEveryChangeOfAFlood) {
    for (int cutLines : {0, 5}) {
        MoveWindow(top, 0, 0, static_cast<int16_t>(80 * cw + GetSystemMetrics(SM_CXVSCROLL)),
                   static_cast<int16_t>(33 * ch + cutLines), TRUE);
        MoveWindow(control, 0, 0, static_cast<int16_t>(80 * cw + GetSystemMetrics(SM_CXVSCROLL)),
                   static_cast<int16_t>(33 * ch + cutLines), TRUE);
        pumpPending();
        const std::string steps[] = {
            [] {
                std::string s;
                for (int i = 0; i < 300; ++i) s += "line " + std::to_string(i) + "\r\n";
                return s;
            }(),
            "\x1b[2J\x1b[Hafter the clear\r\n",
            [] {
                std::string s;
                for (int i = 0; i < 40; ++i)
                    s += "\x1b[1;3" + std::to_string(i % 8) + "mcolour " + std::to_string(i) + "\r\n";
                return s;
            }(),
        };
        int stepNo = 0;
        for (const std::string& step : steps) {
            for (size_t at = 0; at < step.size(); at += 79) TERMINALPRINTSTRING(control, step.substr(at, 79).c_str());
            if (stepNo == 1) {
                // Straight into the space below the last line, then a fill of part of it.
                HDC dc = GetDC(control);
                SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
                SetTextColor(dc, RGB(255, 255, 0));
                SetBkColor(dc, RGB(0, 0, 128));
                ExtTextOut(dc, 0, static_cast<int16_t>(30 * ch), ETO_OPAQUE, nullptr, "below", 5, nullptr);
                RECT part{static_cast<int16_t>(10 * cw), static_cast<int16_t>(27 * ch), static_cast<int16_t>(40 * cw),
                          static_cast<int16_t>(29 * ch)};
                HBRUSH brush = CreateSolidBrush(RGB(0, 128, 0));
                FillRect(dc, &part, brush);
                DeleteObject(brush);
                ReleaseDC(control, dc);
            }
            std::string name = "qt_shown_" + std::to_string(cutLines) + "_" + std::to_string(stepNo++);
            QImage shown = shownOnScreen("Orvane test");
            QImage drawn = snapshot(name + "_drawn.png").convertToFormat(QImage::Format_RGB32);
            ASSERT_FALSE(shown.isNull()) << name;
            shown.save(QString::fromStdString(std::string(ORV_ARTIFACT_DIR) + "/" + name + "_screen.png"));
            QRect area = QRect(0, 0, std::min(shown.width(), drawn.width()), std::min(shown.height(), drawn.height()));
            long differing = 0;
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x) differing += shown.pixel(x, y) != drawn.pixel(x, y);
            EXPECT_EQ(differing, 0) << name << ": the screen shows other pixels than were drawn";
        }
    }
}

// Whole rows and columns, and a window that ends in part of a row and a column.
TEST_F(QtWindowTest, FloodLooksAsIfEveryCallWereDrawnAtOnce) {
    HWND reference = CREATECOMMOBJECT(top);
    ASSERT_NE(reference, 0);
    SendMessage(reference, WM_SETFONT, CreateTerminalFont(16), FALSE);
    SETEMULATION(reference, 2);
    ShowWindow(reference, SW_SHOW);
    const std::string stream = floodStream();
    const struct { int extraWidth, extraHeight; } sizes[] = {{0, 0}, {5, 7}};
    for (const auto& size : sizes) {
        for (HWND c : {control, reference}) {
            SETSCROLLROWS(c, 100);
            MoveWindow(c, 0, 0, static_cast<int16_t>(80 * cw + GetSystemMetrics(SM_CXVSCROLL) + size.extraWidth),
                       static_cast<int16_t>(24 * ch + size.extraHeight), TRUE);
        }
        pumpPending();
        const size_t stops[] = {stream.size() / 3, stream.size()};
        size_t at = 0;
        for (size_t stop : stops) {
            size_t chunks = 0;
            for (; at < stop; at += 79) {
                std::string piece = stream.substr(at, std::min<size_t>(79, stop - at));
                immediateDrawing(false);
                TERMINALPRINTSTRING(control, piece.c_str());
                immediateDrawing(true);
                TERMINALPRINTSTRING(reference, piece.c_str());
                immediateDrawing(false);
                if (++chunks % 13 == 0) pumpPending();
            }
            at = stop;
            std::string name = "qt_flood_" + std::to_string(size.extraHeight) + "_" + std::to_string(stop);
            EXPECT_EQ(differingPixels(control, reference, name), 0)
                << name << ": pixels differ between deferred and immediate drawing";
        }
    }
    DestroyWindow(reference);
}

// Drawing calls of every kind the backend takes, at random, into two windows of the
// same size: one as the backend defers it, one with every call drawn and shown at
// once. Cell-aligned and unaligned text, with and without a background, in fonts of
// two cell sizes and a proportional one; fills of any rectangle; scrolls of the whole
// window by rows and by pixels, of a part of it, and sideways; the icon.
TEST_F(QtWindowTest, EveryKindOfCallLooksAsIfDrawnAtOnce) {
    uint32_t seed = 777;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % below);
    };
    HFONT small = CreateTerminalFont(12);
    const HGDIOBJ fonts[] = {GetStockObject(OEM_FIXED_FONT), GetStockObject(ANSI_FIXED_FONT), small,
                             GetStockObject(SYSTEM_FONT)};
    const struct {
        int columns, rows, extraWidth, extraHeight;
    } sizes[] = {{40, 12, 0, 0}, {40, 12, 5, 9}, {7, 3, 3, 1}};
    for (const auto& size : sizes) {
        HWND windows[2];
        for (HWND& w : windows) {
            w = CreateWindow("OrvQtTestTop", "", WS_CHILD | WS_VISIBLE, 0, 0,
                             static_cast<int16_t>(size.columns * cw + size.extraWidth),
                             static_cast<int16_t>(size.rows * ch + size.extraHeight), top, 0, GetCurrentInstance(),
                             nullptr);
            ASSERT_NE(w, 0);
        }
        pumpPending();
        RECT client{};
        GetClientRect(windows[0], &client);
        const int width = client.right, height = client.bottom;
        for (int step = 0; step < 3000; ++step) {
            // One call, the same for both windows.
            int kind = next(100);
            // Long runs in fonts of one cell size, then all of them mixed.
            int phase = step / 300 % 3;
            int font = phase == 0 ? next(2) : phase == 1 ? 2 : next(4);
            int column = next(size.columns + 2) - 1, row = next(size.rows + 2) - 1;
            int x = next(3) == 0 ? next(width + 20) - 10 : column * cw,
                y = next(3) == 0 ? next(height + 20) - 10 : row * ch;
            COLORREF fg = RGB(next(256), next(4) * 85, 255), bg = RGB(next(4) * 85, next(256), 0);
            std::string text;
            for (int n = next(size.columns + 4); n > 0; --n)
                text += static_cast<char>(next(3) == 0 ? ' ' : 0xB0 + next(80));
            RECT box{static_cast<int16_t>(next(width + 20) - 10), static_cast<int16_t>(next(height + 20) - 10), 0, 0};
            box.right = static_cast<int16_t>(box.left + next(width));
            box.bottom = static_cast<int16_t>(box.top + next(height));
            int rowsBy = next(size.rows / 2 + 1) - size.rows / 4, pixelsBy = next(height / 2 + 1) - height / 4;
            bool ownBox = next(4) == 0;
            int sideways = next(2) ? cw : -cw, sidewaysDown = next(3) - 1;
            for (int which = 0; which < 2; ++which) {
                immediateDrawing(which == 1);
                HWND w = windows[which];
                HDC dc = GetDC(w);
                SelectObject(dc, fonts[font]);
                SetTextColor(dc, fg);
                SetBkColor(dc, bg);
                if (kind < 40) {
                    RECT cells{static_cast<int16_t>(x), static_cast<int16_t>(y),
                               static_cast<int16_t>(x + cw * static_cast<int>(text.size())),
                               static_cast<int16_t>(y + ch)};
                    ExtTextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), ETO_OPAQUE, ownBox ? &box : &cells,
                               text.data(), static_cast<UINT>(text.size()), nullptr);
                } else if (kind < 55) {
                    TextOut(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), text.data(),
                            static_cast<int16_t>(text.size()));
                } else if (kind < 80) {
                    HBRUSH brush = CreateSolidBrush(bg);
                    FillRect(dc, &box, brush);
                    DeleteObject(brush);
                } else if (kind < 90) {
                    ScrollWindow(w, 0, static_cast<int16_t>(rowsBy * ch), nullptr, nullptr);
                } else if (kind < 94) {
                    ScrollWindow(w, 0, static_cast<int16_t>(pixelsBy), nullptr, nullptr);
                } else if (kind < 97) {
                    ScrollWindow(w, static_cast<int16_t>(sideways), static_cast<int16_t>(sidewaysDown), &box, nullptr);
                } else {
                    DrawIcon(dc, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<HICON>(1));
                }
                ReleaseDC(w, dc);
                immediateDrawing(false);
            }
            if (step % 29 == 0) pumpPending();
            if (step % 100 == 99) {
                std::string name = "qt_calls_" + std::to_string(size.columns) + "_" + std::to_string(size.extraHeight) +
                                   "_" + std::to_string(step);
                EXPECT_EQ(differingPixels(windows[0], windows[1], name), 0)
                    << name << ": pixels differ between deferred and immediate drawing";
            }
        }
        for (HWND w : windows) DestroyWindow(w);
    }
    DeleteObject(small);
}

// A scroll up by whole rows of a window whose last row is cut off leaves a row that
// shows two rows of cells; what is drawn over it next, in part or whole, must look
// as if every call were drawn at once.
TEST_F(QtWindowTest, RowsScrolledInAWindowEndingInPartOfARowLookAsIfDrawnAtOnce) {
    const int columns = 12, rows = 6;
    const struct {
        int cutLines, scrollRows, firstColumn, count;
        bool opaque;
    } cases[] = {
        {5, 1, -1, 0, true}, {5, 1, 0, 12, true}, {5, 1, 0, 5, true}, {5, 1, 8, 5, true},   {5, 1, 3, 4, true},
        {5, 1, 3, 4, false}, {1, 2, 0, 6, true},  {1, 2, 6, 6, true}, {9, 1, 0, 12, false}, {5, 2, 2, 3, true},
    };
    for (const auto& c : cases) {
        HWND windows[2];
        for (HWND& w : windows) {
            w = CreateWindow("OrvQtTestTop", "", WS_CHILD | WS_VISIBLE, 0, 0, static_cast<int16_t>(columns * cw + 3),
                             static_cast<int16_t>(rows * ch + c.cutLines), top, 0, GetCurrentInstance(), nullptr);
            ASSERT_NE(w, 0);
        }
        pumpPending();
        for (int which = 0; which < 2; ++which) {
            immediateDrawing(which == 1);
            HDC dc = GetDC(windows[which]);
            SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
            // Every row, the cut-off one too, a text of its own colours.
            for (int r = 0; r <= rows; ++r) {
                SetTextColor(dc, RGB(255, 40 * r, 0));
                SetBkColor(dc, RGB(0, 30 * r, 200));
                std::string text(columns + 1, static_cast<char>('A' + r));
                RECT cells{0, static_cast<int16_t>(r * ch), static_cast<int16_t>((columns + 1) * cw),
                           static_cast<int16_t>((r + 1) * ch)};
                ExtTextOut(dc, 0, cells.top, ETO_OPAQUE, &cells, text.data(), static_cast<UINT>(text.size()), nullptr);
            }
            ScrollWindow(windows[which], 0, static_cast<int16_t>(-c.scrollRows * ch), nullptr, nullptr);
            if (c.firstColumn >= 0) {
                SetTextColor(dc, RGB(255, 255, 255));
                SetBkColor(dc, RGB(90, 0, 90));
                std::string text(static_cast<size_t>(c.count), 'x');
                int y = (rows - c.scrollRows) * ch;
                if (c.opaque) {
                    RECT cells{static_cast<int16_t>(c.firstColumn * cw), static_cast<int16_t>(y),
                               static_cast<int16_t>((c.firstColumn + c.count) * cw), static_cast<int16_t>(y + ch)};
                    ExtTextOut(dc, cells.left, cells.top, ETO_OPAQUE, &cells, text.data(),
                               static_cast<UINT>(text.size()), nullptr);
                } else {
                    TextOut(dc, static_cast<int16_t>(c.firstColumn * cw), static_cast<int16_t>(y), text.data(),
                            static_cast<int16_t>(text.size()));
                }
            }
            ReleaseDC(windows[which], dc);
            immediateDrawing(false);
        }
        std::string name = "qt_split_" + std::to_string(c.cutLines) + "_" + std::to_string(c.scrollRows) + "_" +
                           std::to_string(c.firstColumn) + "_" + std::to_string(c.count) + (c.opaque ? "" : "_clear");
        EXPECT_EQ(differingPixels(windows[0], windows[1], name), 0)
            << name << ": pixels differ between deferred and immediate drawing";
        for (HWND w : windows) DestroyWindow(w);
    }
}

// A terminal fills the rest of a row with every line it shows; a fill of cells that
// are already that colour changes nothing, but one over text drawn since must cover it.
TEST_F(QtWindowTest, RefillingTheRestOfARowCoversWhatWasDrawnSince) {
    const int columns = 12;
    const struct {
        int textFirst, textCount, fillFirst;
    } cases[] = {{6, 3, 4}, {0, 3, 3}, {0, 3, 2}, {10, 2, 11}, {2, 4, 0}, {3, 9, 12}};
    for (const auto& c : cases) {
        HWND windows[2];
        for (HWND& w : windows) {
            w = CreateWindow("OrvQtTestTop", "", WS_CHILD | WS_VISIBLE, 0, 0, static_cast<int16_t>(columns * cw + 3),
                             static_cast<int16_t>(3 * ch + 5), top, 0, GetCurrentInstance(), nullptr);
            ASSERT_NE(w, 0);
        }
        pumpPending();
        for (int which = 0; which < 2; ++which) {
            immediateDrawing(which == 1);
            HWND w = windows[which];
            RECT client{};
            GetClientRect(w, &client);
            HDC dc = GetDC(w);
            SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkColor(dc, RGB(0, 0, 0));
            std::string first(static_cast<size_t>(columns), 'a');
            RECT top{0, 0, static_cast<int16_t>(columns * cw), static_cast<int16_t>(ch)};
            ExtTextOut(dc, 0, 0, ETO_OPAQUE, &top, first.data(), static_cast<UINT>(first.size()), nullptr);
            HBRUSH brush = CreateSolidBrush(RGB(0, 0, 128));
            RECT row{0, static_cast<int16_t>(ch), client.right, static_cast<int16_t>(2 * ch)};
            FillRect(dc, &row, brush);
            SetTextColor(dc, RGB(255, 255, 0));
            SetBkColor(dc, RGB(128, 0, 0));
            std::string text(static_cast<size_t>(c.textCount), '#');
            RECT cells{static_cast<int16_t>(c.textFirst * cw), row.top,
                       static_cast<int16_t>((c.textFirst + c.textCount) * cw), row.bottom};
            ExtTextOut(dc, cells.left, cells.top, ETO_OPAQUE, &cells, text.data(), static_cast<UINT>(text.size()),
                       nullptr);
            RECT rest{static_cast<int16_t>(c.fillFirst * cw), row.top, client.right, row.bottom};
            FillRect(dc, &rest, brush);
            DeleteObject(brush);
            ReleaseDC(w, dc);
            immediateDrawing(false);
        }
        std::string name = "qt_refill_" + std::to_string(c.textFirst) + "_" + std::to_string(c.textCount) + "_" +
                           std::to_string(c.fillFirst);
        EXPECT_EQ(differingPixels(windows[0], windows[1], name), 0)
            << name << ": pixels differ between deferred and immediate drawing";
        for (HWND w : windows) DestroyWindow(w);
    }
}

// A terminal in a window taller than its lines fills the space below its last line
// with every line it shows, and scrolls the whole window a row at a time. Such fills,
// scrolls both ways, text and fills inside that space, and calls that hand cells to
// the image, in windows of whole rows and of a cut-off last row: the picture must be
// the one every call drawn at once gives.
TEST_F(QtWindowTest, TheSpaceBelowTheLastLineLooksAsIfDrawnAtOnce) {
    uint32_t seed = 4242;
    auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % below);
    };
    const int columns = 20, rows = 14, textRows = 6;
    for (int cutLines : {0, 5}) {
        HWND windows[2];
        for (HWND& w : windows) {
            w = CreateWindow("OrvQtTestTop", "", WS_CHILD | WS_VISIBLE, 0, 0, static_cast<int16_t>(columns * cw + 3),
                             static_cast<int16_t>(rows * ch + cutLines), top, 0, GetCurrentInstance(), nullptr);
            ASSERT_NE(w, 0);
        }
        pumpPending();
        RECT client{};
        GetClientRect(windows[0], &client);
        const COLORREF backgrounds[] = {RGB(0, 0, 0), RGB(0, 0, 128)};
        for (int step = 0; step < 1500; ++step) {
            int kind = next(100);
            int row = next(rows + 1), first = next(columns);
            COLORREF bg = backgrounds[next(4) == 0 ? 1 : 0];
            std::string text(static_cast<size_t>(1 + next(columns)), static_cast<char>('0' + next(40)));
            int rowsBy = next(2) == 0 ? -1 : next(3) - 1;
            int line = next(2) ? textRows - 1 : row % textRows;
            int partWidth = next(3 * cw), partHeight = next(2 * ch), pixelsBy = next(7) - 3;
            // A space below from near the bottom as often as not: a short one, over text too.
            int from = next(2) ? row : rows - next(4);
            for (int which = 0; which < 2; ++which) {
                immediateDrawing(which == 1);
                HWND w = windows[which];
                HDC dc = GetDC(w);
                SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
                SetTextColor(dc, RGB(255, 255, 255));
                SetBkColor(dc, bg);
                HBRUSH brush = CreateSolidBrush(bg);
                if (kind < 35) {
                    // The terminal's way: a line, the rest of its row, the space below.
                    RECT cells{0, static_cast<int16_t>(line * ch), static_cast<int16_t>(text.size() * cw),
                               static_cast<int16_t>((line + 1) * ch)};
                    ExtTextOut(dc, 0, cells.top, ETO_OPAQUE, &cells, text.data(), static_cast<UINT>(text.size()),
                               nullptr);
                    RECT rest{cells.right, cells.top, client.right, cells.bottom};
                    FillRect(dc, &rest, brush);
                    RECT below{0, static_cast<int16_t>(textRows * ch), client.right, client.bottom};
                    FillRect(dc, &below, brush);
                } else if (kind < 55) {
                    RECT below{0, static_cast<int16_t>(from * ch), client.right, client.bottom};
                    FillRect(dc, &below, brush);
                } else if (kind < 75) {
                    if (rowsBy != 0) ScrollWindow(w, 0, static_cast<int16_t>(rowsBy * ch), nullptr, nullptr);
                } else if (kind < 85) {
                    RECT cells{static_cast<int16_t>(first * cw), static_cast<int16_t>(row * ch),
                               static_cast<int16_t>((first + static_cast<int>(text.size())) * cw),
                               static_cast<int16_t>((row + 1) * ch)};
                    ExtTextOut(dc, cells.left, cells.top, ETO_OPAQUE, &cells, text.data(),
                               static_cast<UINT>(text.size()), nullptr);
                } else if (kind < 92) {
                    TextOut(dc, static_cast<int16_t>(first * cw), static_cast<int16_t>(row * ch), text.data(),
                            static_cast<int16_t>(text.size()));
                } else if (kind < 96) {
                    RECT part{static_cast<int16_t>(first * cw + 3), static_cast<int16_t>(row * ch + 2),
                              static_cast<int16_t>(first * cw + 3 + partWidth),
                              static_cast<int16_t>(row * ch + 2 + partHeight)};
                    FillRect(dc, &part, brush);
                } else {
                    ScrollWindow(w, 0, static_cast<int16_t>(pixelsBy), nullptr, nullptr);
                }
                DeleteObject(brush);
                ReleaseDC(w, dc);
                immediateDrawing(false);
            }
            if (step % 23 == 0) pumpPending();
            // Often: a later line covers most of what went wrong.
            if (step % 7 == 6) {
                std::string name = "qt_below_" + std::to_string(cutLines) + "_" + std::to_string(step);
                EXPECT_EQ(differingPixels(windows[0], windows[1], name), 0)
                    << name << ": pixels differ between deferred and immediate drawing";
            }
        }
        for (HWND w : windows) DestroyWindow(w);
    }
}

TEST_F(QtWindowTest, WindowPaintsAndCaretBlinksDuringALongWait) {
    SetFocus(control);
    ASSERT_EQ(obj->view.hasFocus, 1);
    Counts before = qtCounts();
    static HWND printTarget;
    printTarget = control;
    UINT printer = SetTimer(0, 0, 100, [](HWND, UINT, UINT, DWORD) {
        if (GETCURSORCOLUMN(printTarget) == 0) TERMINALPRINTSTRING(printTarget, "\xDB");
    });
    DWORD deadline = deadlineAfter(1000);
    while (!deadlinePassed(deadline)) idleStep(control);
    KillTimer(0, printer);
    Counts after = qtCounts();
    EXPECT_GE(after.blinks - before.blinks, 1) << "the caret blinked during the wait";
    EXPECT_GT(after.paints, before.paints) << "the window was painted during the wait";
    QImage image = snapshot("qt_after_wait.png");
    EXPECT_EQ(GETCURSORCOLUMN(control), 1);
    expectColour(centre(image, 0, 0), 192, 192, 192, "output printed inside the wait is on screen");
}

// The widget of the control: the only child widget of the top-level window's widget
// that is not a scroll bar.
QWidget* controlWidget() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QObject* child : top->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !qobject_cast<QScrollBar*>(w)) return w;
    return nullptr;
}

// Queued messages in the range; paints are dispatched, since a paint message stays
// until the window is drawn.
std::vector<MSG> takeMessages(UINT first, UINT last) {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessage(&msg, 0, first, last, PM_REMOVE)) {
        if (msg.message == WM_PAINT) DispatchMessage(&msg);
        else out.push_back(msg);
    }
    return out;
}

// Keys reach the focus window as the virtual keys the control acts on; typed text
// follows as characters, except those that TranslateMessage derives from the key.
TEST_F(QtWindowTest, KeysArriveAsVirtualKeysAndCharacters) {
    SetFocus(control);
    QWidget* widget = controlWidget();
    ASSERT_NE(widget, nullptr);
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        WPARAM vk;
        int chars;  // WM_CHAR messages posted by the backend
        WPARAM ch;
    } cases[] = {
        {Qt::Key_PageUp, Qt::NoModifier, "", VK_PRIOR, 0, 0},
        {Qt::Key_PageDown, Qt::NoModifier, "", VK_NEXT, 0, 0},
        {Qt::Key_Home, Qt::ControlModifier, "", VK_HOME, 0, 0},
        {Qt::Key_Left, Qt::NoModifier, "", VK_LEFT, 0, 0},
        {Qt::Key_Up, Qt::NoModifier, "", VK_UP, 0, 0},
        {Qt::Key_Right, Qt::NoModifier, "", VK_RIGHT, 0, 0},
        {Qt::Key_Down, Qt::NoModifier, "", VK_DOWN, 0, 0},
        {Qt::Key_F1, Qt::NoModifier, "", VK_F1, 0, 0},
        {Qt::Key_F9, Qt::NoModifier, "", VK_F9, 0, 0},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", VK_ESCAPE, 0, 0},
        {Qt::Key_Return, Qt::NoModifier, "\r", VK_RETURN, 0, 0},
        {Qt::Key_A, Qt::NoModifier, "a", 'A', 1, 'a'},
        {Qt::Key_C, Qt::ControlModifier, "\x03", 'C', 1, 3},
    };
    for (const auto& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        QCoreApplication::sendEvent(widget, &press);
        std::vector<MSG> keys = takeMessages(WM_KEYDOWN, WM_KEYDOWN);
        ASSERT_EQ(keys.size(), 1u) << "key " << c.key;
        EXPECT_EQ(keys[0].hwnd, control) << "key " << c.key;
        EXPECT_EQ(keys[0].wParam, c.vk) << "key " << c.key;
        EXPECT_EQ(GetKeyState(VK_CONTROL) < 0, (c.mods & Qt::ControlModifier) != 0) << "key " << c.key;
        std::vector<MSG> chars = takeMessages(WM_CHAR, WM_CHAR);
        ASSERT_EQ(static_cast<int>(chars.size()), c.chars) << "key " << c.key;
        if (c.chars) {
            EXPECT_EQ(chars[0].wParam, c.ch) << "key " << c.key;
        }
        QKeyEvent up(QEvent::KeyRelease, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
        takeMessages(0, 0);
    }
}

TEST_F(QtWindowTest, MouseCarriesShiftAndFollowsTheCapture) {
    QWidget* widget = controlWidget();
    ASSERT_NE(widget, nullptr);
    QPointF at(3 * cw + 1, 2 * ch + 1);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QCoreApplication::sendEvent(widget, &press);
    std::vector<MSG> downs = takeMessages(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, control);
    EXPECT_EQ(downs[0].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(LOWORD(downs[0].lParam), 3 * cw + 1);
    EXPECT_EQ(HIWORD(downs[0].lParam), 2 * ch + 1);

    // While the control holds the capture, moves over another window go to it, in
    // its coordinates.
    SetCapture(control);
    QWidget* topWidget = widget->parentWidget();
    QPointF over(10, 10);
    QMouseEvent move(QEvent::MouseMove, over, topWidget->mapToGlobal(over), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(topWidget, &move);
    std::vector<MSG> moves = takeMessages(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().hwnd, control);
    ReleaseCapture();
}

TEST_F(QtWindowTest, OwnScrollBarRequestsScrollTheView) {
    SETSCROLLROWS(control, 100);
    for (int i = 0; i < 60; ++i) TERMINALPRINTSTRING(control, ("line " + std::to_string(i) + "\r\n").c_str());
    pumpPending();
    QWidget* widget = controlWidget();
    QScrollBar* vertical = nullptr;
    for (QObject* child : widget->children())
        if (auto* bar = qobject_cast<QScrollBar*>(child); bar && bar->orientation() == Qt::Vertical) vertical = bar;
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_EQ(vertical->minimum(), -100);
    vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
    pumpPending();
    EXPECT_EQ(obj->view.topLine, -obj->view.fullRows);
    EXPECT_EQ(vertical->value(), -obj->view.fullRows);
    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    pumpPending();
    EXPECT_EQ(obj->view.topLine, obj->screen.rows - obj->view.fullRows);
    snapshot("qt_scroll_back.png");
}

// A scroll bar control is a Qt scroll bar filling its window: it shows the range the
// control gives it, and its requests go to its parent with its own handle.
TEST_F(QtWindowTest, ScrollBarControlShowsTheRangeAndReportsToItsParent) {
    HWND bar = CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 0, 0, 16, 200, top, 0, 0, nullptr);
    ASSERT_NE(bar, 0);
    SETVSCROLLBAR(control, bar, 0);
    SETSCROLLROWS(control, 100);
    QScrollBar* qbar = nullptr;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* b = qobject_cast<QScrollBar*>(w);
            b && b->parentWidget() && b->parentWidget()->parentWidget() && b->parentWidget()->size() == QSize(16, 200))
            qbar = b;
    ASSERT_NE(qbar, nullptr);
    EXPECT_EQ(qbar->orientation(), Qt::Vertical);
    EXPECT_EQ(qbar->minimum(), -100);
    EXPECT_TRUE(qbar->isEnabled());
    takeMessages(0, 0);
    qbar->triggerAction(QAbstractSlider::SliderPageStepSub);
    std::vector<MSG> scrolls = takeMessages(WM_VSCROLL, WM_VSCROLL);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].hwnd, top);
    EXPECT_EQ(scrolls[0].wParam, SB_PAGEUP);
    EXPECT_EQ(HIWORD(scrolls[0].lParam), bar);
    SETVSCROLLBAR(control, 0, 0);
    DestroyWindow(bar);
}

// Without a screen a message box could never be answered: it is answered with its
// first button at once.
TEST_F(QtWindowTest, MessageBoxesOffscreenAnswerWithTheirFirstButton) {
    const struct {
        UINT type;
        int16_t answer;
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_YESNO, IDYES}, {MB_YESNO | MB_ICONQUESTION, IDYES}};
    for (const auto& c : cases)
        EXPECT_EQ(MessageBox(top, "Carrier lost", "COM1", c.type), c.answer) << "type " << c.type;
}

// The clipboard is the system's: code page 437 cells become their characters, lines
// end in CR LF, and text from other programs gets CR LF line ends on the way in.
TEST_F(QtWindowTest, ClipboardCarriesCharactersAndCrLf) {
    TERMINALPRINTSTRING(control, "\xC4\xC4 caf\x82\r\nnext");
    SETSELECTIONSTART(control, 0);
    SETSELECTIONLENGTH(control, 84);
    ASSERT_EQ(COPYSELECTIONTOCLIPBOARD(control), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("\u2500\u2500 caf\u00e9\r\nnext\r\n"));

    QGuiApplication::clipboard()->setText(QString::fromUtf8("ATZ\nATDT \u00e9"));
    ASSERT_TRUE(OpenClipboard(control));
    char buffer[32];
    int32_t n = GetClipboardText(buffer, sizeof buffer);
    CloseClipboard();
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "ATZ\r\nATDT \x82");
}

// A selection copied to the system clipboard and pasted to a program on a pty: the
// program receives the text once, lines ended by CR LF, and the clipboard is empty.
TEST_F(QtWindowTest, CopiedSelectionPastedToAProgramArrivesOnceWithCrLf) {
    std::filesystem::create_directories(ORV_ARTIFACT_DIR);
    std::string received = std::string(ORV_ARTIFACT_DIR) + "/pasted.bin";
    std::filesystem::remove(received);
    const std::string expected = "guest\r\npass\r\n";
    // The program takes its terminal raw (it wants the bytes as sent), says so with a
    // file, stores each byte as it comes and would take a second copy of the text as
    // well; it ends when the port closes.
    std::string ready = received + ".ready";
    std::filesystem::remove(ready);
    std::string spec = "exec:sh -c 'stty raw -echo && : > " + ready +
                       " && exec dd bs=1 count=" + std::to_string(expected.size() * 2) + " status=none of=" + received +
                       "'";
    orv::setPortSpec(5, spec.c_str());
    SETPORT(control, 5);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    SetTimer(control, 9, 20, nullptr);
    DWORD readyLimit = GetTickCount() + 10000;
    MSG msg;
    while (!std::filesystem::exists(ready) && static_cast<int32_t>(GetTickCount() - readyLimit) < 0 &&
           GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the program did not start";
    TERMINALPRINTSTRING(control, "login: guest   \r\npassword");
    ASSERT_EQ(SETSELECTIONSTART(control, 7), 0);
    ASSERT_EQ(SETSELECTIONLENGTH(control, 80 + 4 - 7), 0);
    ASSERT_EQ(COPYSELECTIONTOCLIPBOARD(control), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    EXPECT_EQ(PASTECLIPBOARD(control), 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_EQ(PASTECLIPBOARD(control), 0);

    // Let the line run until the bytes are in the file (or a generous limit passes).
    DWORD limit = GetTickCount() + 10000;
    auto fileSize = [&] {
        std::error_code e;
        auto n = std::filesystem::file_size(received, e);
        return e ? 0 : static_cast<size_t>(n);
    };
    while (fileSize() < expected.size() && static_cast<int32_t>(GetTickCount() - limit) < 0 &&
           GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    KillTimer(control, 9);
    SETPORTOPEN(control, 0);
    orv::setPortSpec(5, nullptr);
    std::ifstream in(received, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), expected);
}

}  // namespace

// These tests are about the Qt backend, without a display unless one is asked for.
int main(int argc, char** argv) {
    setenv("ORVANE_BACKEND", "qt", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::string runtime = "/tmp/orvane-qt-tests-" + std::to_string(getuid());
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Fontconfig keeps caches for the life of the process, which the leak checker of the
// sanitizer build would report; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

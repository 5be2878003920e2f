// The script driver's lines against what they name: answers a box cannot give, a
// picture the backend cannot draw, numbers out of range and an empty text to wait for
// are each an error line naming the problem, and nothing is done with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "orvplat/headless.h"
#include "orvplat/win.h"

namespace {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::headless::reset();
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        orv::setDriverOutput(out);
    }
    void TearDown() override {
        orv::setDriverOutput(nullptr);
        std::fclose(out);
        orv::headless::reset();
    }
    // What the driver recorded since the last call.
    std::string recorded() {
        std::fflush(out);
        std::string text;
        std::rewind(out);
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
        std::fclose(out);
        out = std::tmpfile();
        orv::setDriverOutput(out);
        return text;
    }
    FILE* out = nullptr;
};

// Lines given before a box opens; the box shows and is answered.
TEST_F(DriverTest, AnswersABoxCannotGiveAreRefused) {
    const struct {
        const char* what;
        std::vector<const char*> lines;
        UINT type;
        const char* record;  // the driver's lines before the box's own
        int16_t result;
    } cases[] = {
        {"yes to OK/Cancel",
         {"answer yes"},
         MB_OKCANCEL,
         "error: answer yes: the box \"Cap\" has no such button (OK, Cancel)\n",
         IDOK},
        {"a refused answer, then one it has",
         {"answer no", "answer cancel"},
         MB_OKCANCEL,
         "error: answer no: the box \"Cap\" has no such button (OK, Cancel)\n",
         IDCANCEL},
        {"ok to Yes/No",
         {"answer ok"},
         MB_YESNO,
         "error: answer ok: the box \"Cap\" has no such button (Yes, No)\n",
         IDYES},
        {"cancel to a bare OK box",
         {"answer 2"},
         MB_OK,
         "error: answer cancel: the box \"Cap\" has no such button (OK)\n",
         IDOK},
        {"no word at all",
         {"answer maybe"},
         MB_YESNO,
         "error: answer: \"maybe\" is no button; ok, cancel, yes, no, abort, retry, ignore or 1 to 7\n",
         IDYES},
        {"a number past the buttons",
         {"answer 99999999999999999999"},
         MB_OKCANCEL,
         "error: answer: \"99999999999999999999\" is no button; ok, cancel, yes, no, abort, retry, ignore or 1 to 7\n",
         IDOK},
        {"an answer it has", {"answer no"}, MB_YESNO, "", IDNO},
    };
    for (const auto& c : cases) {
        for (const char* line : c.lines) orv::runDriverLine(line);
        // Without an answer the headless backend presses the first button.
        EXPECT_EQ(MessageBox(0, "Text", "Cap", c.type), c.result) << c.what;
        EXPECT_EQ(recorded(), c.record) << c.what;
    }
}

TEST_F(DriverTest, LinesWithoutWhatTheyNeedAreErrors) {
    const struct {
        const char* line;
        const char* record;
    } cases[] = {
        {"file", "error: file: a path or cancel is missing\n"},
        {"font", "error: font: a face and a size, or cancel, is missing\n"},
        {"font \"Mono\"", "error: font: a number is missing from 1 to 32767\n"},
        {"until title", "error: until title: the text to wait for is missing\n"},
        {"until screen \"\"", "error: until screen: the text to wait for is missing\n"},
        {"until screen \"login\" 99999999999999999999",
         "error: until: \"99999999999999999999\" is not a number from 0 to 2147483647\n"},
        {"until title \"x\" -5", "error: until: \"-5\" is not a number from 0 to 2147483647\n"},
        {"wait 99999999999999999999", "error: wait: \"99999999999999999999\" is not a number from 0 to 2147483647\n"},
        {"wait soon", "error: wait: \"soon\" is not a number from 0 to 2147483647\n"},
        {"menu 4294967297", "error: menu: \"4294967297\" is not a number from 0 to 65535\n"},
        {"menu", "error: menu: a number is missing from 0 to 65535\n"},
        {"key f99999999999999999999", "error: unknown key f99999999999999999999\n"},
    };
    for (const auto& c : cases) {
        orv::runDriverLine(c.line);
        EXPECT_EQ(recorded(), c.record) << c.line;
    }
    // A bare file line queued nothing: the next file dialog is the user's to answer.
    OPENFILENAME ofn;
    char name[64] = "";
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    EXPECT_EQ(GetOpenFileName(&ofn), 0) << "no answer was queued";
}

LRESULT plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The headless backend draws nothing: a picture is not recorded where none was written.
TEST_F(DriverTest, APictureIsRecordedOnlyWhenWritten) {
    WNDCLASS wc;
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "DriverTestTop";
    if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
    HWND top =
        CreateWindow("DriverTestTop", "Shown", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0);
    std::string path = testing::TempDir() + "driver_test_picture.png";
    std::remove(path.c_str());
    orv::runDriverLine("dump window \"" + path + "\"");
    std::FILE* written = std::fopen(path.c_str(), "rb");
    std::string record = recorded();
    if (written) {
        std::fclose(written);
        EXPECT_EQ(record, "picture \"Shown\"\n");
    } else {
        EXPECT_EQ(record, "error: dump: no picture of \"Shown\" written to \"" + path + "\" (headless backend)\n");
    }
    DestroyWindow(top);
}

}  // namespace

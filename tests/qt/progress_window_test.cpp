// The transfer server's progress window on the Qt backend (offscreen): the frame runs in
// this process with a stand-in routine, and the window is pictured mid-transfer.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

#include "record/comm_object.h"
#include "frame/frame.h"
#include "orvobj10.h"
#include "orvplat/win.h"
#include "support/scripted_device.h"
#include "transfer_client/transfer_client.h"

using orvobj::setServerLauncher;

namespace {

using namespace orv::xfer;

orv::xfer::ServerState* running = nullptr;
std::string picture;

int midTransfer(const XferServices& s) {
    char source[kNameBufferSize] = "ARCHIVE.ZIP", dest[kNameBufferSize] = "";
    s.reports.fileStartsReceive(s.reports.context, source, dest);
    s.reports.resetProgress(s.reports.context);
    s.reports.totalSize(s.reports.context, 100000);
    s.reports.progress(s.reports.context, 40000, 1024);
    s.reports.message(s.reports.context, "Receiving data");
    s.line.pump(s.line.context);
    std::filesystem::create_directories(ORV_ARTIFACT_DIR);
    picture = std::string(ORV_ARTIFACT_DIR) + "/xfer_progress.png";
    SaveWindowImage(running->progressWindow, picture.c_str());
    return 0;
}

UINT runInProcess(const char* line, const int16_t*, int16_t) {
    ServerState state;
    running = &state;
    std::string rest = line;
    runServer(state, rest.c_str() + rest.find(' '), [](int16_t, int16_t) -> ProtocolRoutine { return midTransfer; });
    running = nullptr;
    return 33;
}

LRESULT topProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(QtProgressWindow, ThePictureMidTransferShowsTheBarFilled) {
    orv::commscript::install(3);
    WNDCLASS wc;
    wc.lpfnWndProc = topProc;
    wc.lpszClassName = "OrvQtXferTop";
    if (!GetClassInfo(0, wc.lpszClassName, nullptr)) RegisterClass(&wc);
    HWND top =
        CreateWindow("OrvQtXferTop", "Orvane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
    HWND control = CREATECOMMOBJECT(top);
    SETPORT(control, 3);
    ASSERT_EQ(SETPORTOPEN(control, 1), 1);
    setServerLauncher(runInProcess);
    SETTRANSFERDIALOGTYPE(control, 1);
    SETPROTOCOL(control, 5);
    ASSERT_EQ(DOWNLOAD(control, ""), 1);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    setServerLauncher(nullptr);
    EXPECT_EQ(GETTRANSFERSTATUS(control), 0);

    QImage image(QString::fromStdString(picture));
    ASSERT_FALSE(image.isNull()) << picture;
    // The bar: dark blue up to 40 %, mid grey after it.
    int blue = 0, grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (c.red() == 0 && c.green() == 0 && c.blue() == 127) ++blue;
            if (c.red() == 127 && c.green() == 127 && c.blue() == 127) ++grey;
        }
    EXPECT_GT(blue, 100);
    EXPECT_GT(grey, blue) << "60 % of the bar is still to come";
    DestroyWindow(top);
    orv::commscript::removeAll();
}

}  // namespace

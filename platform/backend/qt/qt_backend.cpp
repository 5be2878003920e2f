// The Qt 6 Widgets backend: every runtime window a widget over its backing image,
// waits inside Qt's event loop, the system clipboard, real message boxes.
#include <poll.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "qt_internal.h"
#include "orvplat/runtime_services.h"

namespace orvqt {
namespace {

constexpr int kBlinkMs = 530;
constexpr qint64 kPeekEventsNs = 1000000;

bool woken = false;
std::unordered_map<HWND, std::unique_ptr<NativeWindow>> windows;

struct Notifier {
    int watchId;
    short events;
    std::unique_ptr<QSocketNotifier> read, write;
};

QApplication& application() {
    static int argc = 1;
    static char name[] = "orvane";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
    return *app;
}

}  // namespace

// The user's requests become scroll messages; the program sets the position back.
void connectScrollBar(QScrollBar* q, HWND hwnd, int16_t bar) {
    QObject::connect(q, &QAbstractSlider::actionTriggered, [q, hwnd, bar](int action) {
        WPARAM code = SB_ENDSCROLL;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        orv::scrollRequest(hwnd, bar, code, static_cast<int16_t>(q->sliderPosition()));
        wake();
    });
    QObject::connect(q, &QAbstractSlider::sliderReleased, [q, hwnd, bar] {
        orv::scrollRequest(hwnd, bar, SB_THUMBPOSITION, static_cast<int16_t>(q->sliderPosition()));
        wake();
    });
}

namespace {

class QtBackend final : public orv::Backend {
public:
    QtBackend() {
        application();
        blink_.setInterval(kBlinkMs);
        QObject::connect(&blink_, &QTimer::timeout, [this] { toggleCaret(); });
        blink_.start();
        sinceMove_.start();
    }

    const char* name() const override { return "qt"; }

    void createWindow(HWND hwnd, HWND parent, const RECT& rect, bool visible, const char* title) override {
        auto w = std::make_unique<NativeWindow>();
        w->hwnd = hwnd;
        NativeWindow* p = nativeWindow(parent);
        auto* widget = new WindowWidget(hwnd, p ? p->widget.data() : nullptr);
        w->widget = widget;
        NativeWindow* raw = w.get();
        windows[hwnd] = std::move(w);
        lastWindow = LastWindow{};
        if (!parent) widget->setWindowTitle(QString::fromLatin1(title));
        place(*raw, rect, visible);
    }

    void destroyWindow(HWND hwnd) override {
        auto it = windows.find(hwnd);
        if (it == windows.end()) return;
        // Deleted at once: deleteLater would not run inside the runtime's nested waits.
        forgetNative(hwnd);
        delete it->second->widget.data();
        windows.erase(it);
        lastWindow = LastWindow{};
    }

    void placeWindow(HWND hwnd, const RECT& rect, bool visible) override {
        if (NativeWindow* w = nativeWindow(hwnd)) place(*w, rect, visible);
    }

    void setTitle(HWND hwnd, const char* title) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || !w->widget) return;
        if (w->widget->topLevel()) outerWidget(*w)->setWindowTitle(QString::fromLatin1(title));
        else markControlChanged(hwnd);
    }

    void draw(HWND hwnd, const orv::DrawOp& op) override {
        if (NativeWindow* w = nativeWindow(hwnd)) drawOp(*w, op);
    }

    void present(HWND hwnd, const RECT& dirty) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (w) showSoon(*w, unshownPart(*w, qrect(dirty)));
    }

    SIZE textExtent(const orv::FontSpec& font, const char* text, int16_t count) override {
        return orvqt::textExtent(font, text, count);
    }

    void caretChanged(const orv::CaretState& caret) override {
        CaretView& view = caretView();
        const orv::CaretState& old = view.state;
        bool moved = old.owner != caret.owner || old.x != caret.x || old.y != caret.y || old.height != caret.height;
        if (!moved && old.visible == caret.visible && old.width == caret.width) return;
        // A moved caret shows at once and starts its blink again (toggleCaret
        // keeps it on for a whole interval); hiding it for a paint does not disturb
        // the rhythm. A flood moves and hides the caret several times per chunk:
        // neither the blink timer nor the damage is touched for each.
        if (moved) {
            view.blinkOn = true;
            sinceMove_.restart();
        }
        if (old.owner != caret.owner) {
            updateCaretArea();
            view.state = caret;
            view.changed = false;
            updateCaretArea();
            return;
        }
        bool first = !view.changed;
        QRect left(old.x, old.y, old.width, old.height);
        view.state = caret;
        view.changed = true;
        // The area it leaves is shown in the owner's next frame, which then shows the
        // caret where it is by that time.
        if (first)
            if (NativeWindow* w = nativeWindow(caret.owner))
                showSoon(*w, left.isEmpty() ? QRect(caret.x, caret.y, 1, 1) : left);
    }

    void scrollBarChanged(HWND hwnd, int16_t bar, const orv::ScrollBarState& state) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || !w->widget) return;
        QScrollBar* qbar = bar == SB_CTL ? w->controlBar.data() : ownBar(*w, bar);
        if (!qbar) return;
        const QSignalBlocker quiet(qbar);
        qbar->setRange(state.minPos, state.maxPos);
        qbar->setValue(state.pos);
        if (bar == SB_CTL) {
            qbar->setEnabled(state.shown());
            return;
        }
        bool shown = state.shown() && state.styled;
        qbar->setVisible(shown);
        w->widget->layoutClient();
    }

    void waitStep(int32_t timeoutMs) override {
        // A program busy with input peeks at its queue between chunks of work: a pass
        // of Qt's loop (a poll of every source) each time would cost it more than
        // the work. Qt's events are taken at most once a millisecond then; a wait
        // always runs the loop.
        if (timeoutMs == 0 && sinceEvents_.isValid() && sinceEvents_.nsecsElapsed() < kPeekEventsNs) return;
        sinceEvents_.start();
        application();
        syncNotifiers();
        buryClosedDialogs();
        refreshChangedControls();
        if (timeoutMs == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return;
        }
        woken = false;
        QTimer limit;
        if (timeoutMs > 0) {
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [] { woken = true; });
            limit.start(timeoutMs);
        }
        // Each pass blocks in Qt until an event arrives; paints and blinks run meanwhile.
        while (!woken) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }

    void watchesChanged() override { syncNotifiers(); }

    void beep(UINT) override { QApplication::beep(); }

    void showModal(int id, const orv::ModalRequest& request) override { showModalDialog(id, request); }
    void closeModal(int id) override { closeModalDialog(id); }

    void controlChanged(HWND hwnd) override { markControlChanged(hwnd); }
    void frameChanged(HWND hwnd) override { showFrame(hwnd); }
    void menuChanged(HWND hwnd) override { markMenuChanged(hwnd); }
    void focusChanged(HWND hwnd) override { showFocus(hwnd); }

    bool setClipboardText(const std::string& text) override {
        QClipboard* clip = QGuiApplication::clipboard();
        if (!clip) return false;
        if (text.empty()) clip->clear();
        else clip->setText(cp437String(text));
        return true;
    }

    SIZE screenSize() override {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen) return SIZE{1024, 768};
        QRect r = screen->availableGeometry();
        return SIZE{static_cast<int16_t>(std::clamp(r.width(), 640, 32767)),
                    static_cast<int16_t>(std::clamp(r.height(), 480, 32767))};
    }

    bool clipboardText(std::string* text) override { return readClipboard(QClipboard::Clipboard, text); }

    bool setPrimarySelection(const std::string& text) override {
        QClipboard* clip = QGuiApplication::clipboard();
        if (!clip || !clip->supportsSelection()) return false;
        // Other programs take lines ended by LF alone.
        std::string lines;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lines.push_back(text[i]);
        clip->setText(cp437String(lines), QClipboard::Selection);
        return true;
    }

    bool primarySelection(std::string* text) override {
        QClipboard* clip = QGuiApplication::clipboard();
        return clip && clip->supportsSelection() && readClipboard(QClipboard::Selection, text);
    }

    static bool readClipboard(QClipboard::Mode mode, std::string* text) {
        QClipboard* clip = QGuiApplication::clipboard();
        if (!clip) return false;
        std::string bytes = cp437Bytes(clip->text(mode));
        // Lines on this platform's clipboard end in CR LF; other programs put LF alone.
        text->clear();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text->push_back('\r');
            text->push_back(bytes[i]);
        }
        return true;
    }

    // Only X11 windows of two programs can be tied together; other platforms keep
    // each program's windows to themselves.
    uint32_t nativeId(HWND hwnd) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || !w->widget || QGuiApplication::platformName() != "xcb") return 0;
        return static_cast<uint32_t>(outerWidget(*w)->winId());
    }

    void setForeignOwner(HWND hwnd, uint32_t id) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || !w->widget || !id || QGuiApplication::platformName() != "xcb") return;
        QWidget* outer = outerWidget(*w);
        // X11 keeps a dialog-type window above the window it is transient for, from
        // when it is mapped: set both, then show it again if it was shown.
        bool shown = outer->isVisible();
        outer->setWindowFlags((outer->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        outer->winId();
        if (QWindow* owner = QWindow::fromWinId(id); owner && outer->windowHandle()) {
            static_cast<QObject*>(owner)->setParent(outer->windowHandle());  // freed with the window, not embedded
            outer->windowHandle()->setTransientParent(owner);
        }
        if (shown) outer->show();
    }

    bool snapshot(HWND hwnd, const char* path) override {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || !w->widget) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        refreshChangedControls();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Encoded first and written with every error checked: saving straight to a
        // file reports success even when the bytes never got there (a full disk).
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !outerWidget(*w)->grab().save(&buffer, "PNG")) return false;
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        bool written = file.write(png) == png.size() && file.flush();
        file.close();
        return written && file.error() == QFileDevice::NoError;
    }

private:
    void place(NativeWindow& w, const RECT& rect, bool visible) {
        WindowWidget* widget = w.widget;
        if (!widget) return;
        widget->placing = true;
        int width = std::max(rect.right - rect.left, 1), height = std::max(rect.bottom - rect.top, 1);
        if (!widget->topLevel()) {
            QRect r = qrect(rect);
            // A combo box's rectangle holds its dropped list; the closed box is its own height.
            if (w.control && w.controlKind == orv::ControlView::ComboBox)
                r.setHeight(std::min(r.height(), w.control->sizeHint().height()));
            widget->setGeometry(r);
        } else if (w.frame) {
            widget->resize(width, height);
            w.frame->resize(width, height + menuBarHeight(w));
        } else {
            if (!widget->isVisible() && visible) widget->move(rect.left, rect.top);
            widget->resize(width, height);
        }
        widget->layoutClient();
        if (w.frame) {
            widget->setVisible(true);
            w.frame->setVisible(visible);
        } else {
            widget->setVisible(visible);
        }
        widget->placing = false;
    }

    QScrollBar* ownBar(NativeWindow& w, int16_t bar) {
        if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
        if (!w.ownBars[bar]) {
            auto* q = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, w.widget);
            q->setFocusPolicy(Qt::NoFocus);
            q->hide();
            connectScrollBar(q, w.hwnd, bar);
            w.ownBars[bar] = q;
        }
        return w.ownBars[bar];
    }

    void updateCaretArea() {
        const orv::CaretState& c = caretView().state;
        NativeWindow* w = nativeWindow(c.owner);
        if (w) showSoon(*w, QRect(c.x, c.y, c.width, c.height));
    }

    void toggleCaret() {
        qint64 since = sinceMove_.elapsed();
        if (since < kBlinkMs) {
            blink_.start(static_cast<int>(kBlinkMs - since));  // a whole interval after the move
            return;
        }
        if (blink_.interval() != kBlinkMs) blink_.start(kBlinkMs);
        CaretView& view = caretView();
        if (!view.state.owner || !view.state.visible) return;
        view.blinkOn = !view.blinkOn;
        ++counters().blinks;
        updateCaretArea();
    }

    // One notifier pair per watch. A notifier that goes away while Qt may be inside its
    // signal is disabled now and deleted at the next sync.
    void syncNotifiers() {
        graveyard_.clear();
        int count = 0;
        const orv::FdWatch* watches = orv::fdWatches(&count);
        std::vector<Notifier> kept;
        for (int i = 0; i < count; ++i) {
            const orv::FdWatch& watch = watches[i];
            auto it = std::find_if(notifiers_.begin(), notifiers_.end(),
                                   [&](const Notifier& n) { return n.watchId == watch.id; });
            if (it == notifiers_.end()) {
                Notifier n{watch.id, 0, nullptr, nullptr};
                n.read = makeNotifier(watch.fd, watch.id, QSocketNotifier::Read);
                n.write = makeNotifier(watch.fd, watch.id, QSocketNotifier::Write);
                kept.push_back(std::move(n));
            } else {
                kept.push_back(std::move(*it));
                notifiers_.erase(it);
            }
            Notifier& n = kept.back();
            n.events = watch.events;
            n.read->setEnabled((watch.events & POLLIN) != 0);
            n.write->setEnabled((watch.events & POLLOUT) != 0);
        }
        for (Notifier& gone : notifiers_) {
            gone.read->setEnabled(false);
            gone.write->setEnabled(false);
            graveyard_.push_back(std::move(gone));
        }
        notifiers_ = std::move(kept);
    }

    static std::unique_ptr<QSocketNotifier> makeNotifier(int fd, int watchId, QSocketNotifier::Type type) {
        auto n = std::make_unique<QSocketNotifier>(fd, type);
        n->setEnabled(false);
        short revents = type == QSocketNotifier::Read ? POLLIN : POLLOUT;
        QObject::connect(n.get(), &QSocketNotifier::activated, [watchId, revents] {
            orv::fdReady(watchId, revents);
            wake();
        });
        return n;
    }

    QTimer blink_;
    QElapsedTimer sinceMove_;    // since the caret last moved
    QElapsedTimer sinceEvents_;  // since Qt's events were last taken
    std::vector<Notifier> notifiers_;
    std::vector<Notifier> graveyard_;
};

}  // namespace

LastWindow lastWindow;

NativeWindow* findNativeWindow(HWND hwnd) {
    auto it = windows.find(hwnd);
    if (it == windows.end()) return nullptr;
    lastWindow = LastWindow{hwnd, it->second.get()};
    return lastWindow.window;
}

CaretView& caretView() {
    static CaretView view;
    return view;
}

Counters& counters() {
    static Counters c;
    return c;
}

void wake() { woken = true; }

}  // namespace orvqt

// The entry the runtime looks up after loading this library.
extern "C" __attribute__((visibility("default"))) orv::Backend* orvMakeQtBackend() { return new orvqt::QtBackend(); }

// Paints and caret blinks so far, for tests that watch a window during a long wait.
extern "C" __attribute__((visibility("default"))) void orvQtCounters(long* paints, long* blinks) {
    if (paints) *paints = orvqt::counters().paints;
    if (blinks) *blinks = orvqt::counters().blinks;
}

// Tests compare what deferred drawing shows with every operation drawn at once.
extern "C" __attribute__((visibility("default"))) void orvQtImmediateDrawing(int on) {
    orvqt::setImmediateDrawing(on != 0);
}

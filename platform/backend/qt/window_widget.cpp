// A runtime window on screen: its backing image, the caret over it, its own scroll
// bars, and native input turned into the runtime's queued messages.
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>

#include "qt_internal.h"
#include "orvplat/runtime_services.h"

namespace orvqt {
namespace {

LPARAM pointParam(QPoint p) {
    return MAKELONG(static_cast<WORD>(static_cast<int16_t>(p.x())), static_cast<WORD>(static_cast<int16_t>(p.y())));
}

WPARAM mouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::MiddleButton) keys |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (mods & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

void noteModifiers(Qt::KeyboardModifiers mods) {
    orv::setKeyDown(VK_SHIFT, (mods & Qt::ShiftModifier) != 0);
    orv::setKeyDown(VK_CONTROL, (mods & Qt::ControlModifier) != 0);
    orv::setKeyDown(0x12, (mods & Qt::AltModifier) != 0);  // the Alt key (VK_MENU)
}

// Keys go to the runtime's focus window, whichever widget Qt gave them to.
HWND keyTarget(HWND own) {
    HWND focus = GetFocus();
    return focus ? focus : own;
}

// These characters come from TranslateMessage, as the classic platform derives them
// from the key code; posting them here as well would type them twice.
bool translatedFromKey(uint16_t vk) { return vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE; }

// About one display frame: the screen is not asked to show more often.
constexpr qint64 kFrameMs = 16;

qint64 frameClockMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// `now`: painted before this returns, not on Qt's next pass: a frame that is due at
// once (a key's echo after a quiet time) does not wait for the loop to come round.
void showDamage(NativeWindow& w, bool now = false) {
    w.lastShown = frameClockMs();
    CaretView& caret = caretView();
    if (caret.changed && caret.state.owner == w.hwnd) {
        caret.changed = false;
        w.damage = join(w.damage, QRect(caret.state.x, caret.state.y, caret.state.width, caret.state.height));
    }
    QRect damage = w.damage;
    w.damage = QRect();
    if (!w.widget || damage.isEmpty()) return;
    if (now && w.widget->isVisible()) w.widget->repaint(damage);
    else w.widget->update(damage);
}

}  // namespace

// A flood of drawing calls would otherwise have Qt paint on every pass of the message
// loop; the changes are gathered and shown once per frame, at the frame's time.
void scheduleShow(NativeWindow& w) {
    if (!w.widget) return;
    qint64 wait = immediateDrawing() ? 0 : w.lastShown + kFrameMs - frameClockMs();
    if (wait <= 0) {
        showDamage(w, !immediateDrawing());
        return;
    }
    w.showQueued = true;
    HWND hwnd = w.hwnd;
    QTimer::singleShot(static_cast<int>(wait), w.widget.data(), [hwnd] {
        if (NativeWindow* n = nativeWindow(hwnd)) {
            n->showQueued = false;
            showDamage(*n);
        }
    });
}

WindowWidget::WindowWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd), topLevel_(parent == nullptr) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(parent ? Qt::NoFocus : Qt::StrongFocus);
}

void WindowWidget::layoutClient() {
    NativeWindow* w = nativeWindow(hwnd_);
    if (!w) return;
    RECT client{};
    GetClientRect(hwnd_, &client);
    QSize size(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1));
    if (w->image.size() != size) {
        straightenImage(*w);
        QImage grown(size, QImage::Format_RGB32);
        grown.fill(QColor(192, 192, 192));
        if (!w->image.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, w->image);
        }
        w->image = std::move(grown);
        takePixels(*w);
        w->unshownAll = true;
    }
    int barW = GetSystemMetrics(SM_CXVSCROLL), barH = GetSystemMetrics(SM_CYHSCROLL);
    if (QScrollBar* v = w->ownBars[SB_VERT]) v->setGeometry(client.right, 0, barW, client.bottom);
    if (QScrollBar* h = w->ownBars[SB_HORZ]) h->setGeometry(0, client.bottom, client.right, barH);
    if (QScrollBar* c = w->controlBar) c->setGeometry(0, 0, width(), height());
    if (QWidget* c = w->control) c->setGeometry(0, 0, width(), height());
}

void WindowWidget::paintEvent(QPaintEvent* event) {
    NativeWindow* w = nativeWindow(hwnd_);
    if (!w) return;
    ++counters().paints;
    if (w->control) return;  // a native control covers the window
    QPainter p(this);
    QRect area = event->rect();
    paintImage(p, *w, area);
    // The corner between the own scroll bars belongs to no one: it shows the frame's grey.
    for (const QRect& r : QRegion(area) - QRegion(QRect(0, 0, w->imageWidth, w->imageHeight)))
        p.fillRect(r, QColor(192, 192, 192));
    const CaretView& caret = caretView();
    if (caret.state.owner == hwnd_ && caret.state.visible && caret.blinkOn) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(caret.state.x, caret.state.y, caret.state.width, caret.state.height), Qt::white);
    }
}

void WindowWidget::postMouse(QMouseEvent* event, UINT message) {
    HWND target = orv::mouseTarget(hwnd_);
    QPoint at = event->position().toPoint();
    if (target != hwnd_) {
        NativeWindow* t = nativeWindow(target);
        if (!t || !t->widget) return;
        at = t->widget->mapFromGlobal(event->globalPosition().toPoint());
    }
    noteModifiers(event->modifiers());
    orv::postInput(target, message, mouseKeys(event->buttons(), event->modifiers()), pointParam(at));
    wake();
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) postMouse(event, WM_LBUTTONDOWN);
    if (event->button() == Qt::MiddleButton) postMouse(event, WM_MBUTTONDOWN);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) postMouse(event, WM_LBUTTONUP);
    if (event->button() == Qt::MiddleButton) postMouse(event, WM_MBUTTONUP);
}

// Qt reports the second press of a double click here instead of as a press.
void WindowWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) postMouse(event, orv::doubleClickMessage(orv::mouseTarget(hwnd_)));
    if (event->button() == Qt::MiddleButton) postMouse(event, WM_MBUTTONDOWN);
}

// The wheel turns the window under the pointer, with the point on the screen.
void WindowWidget::wheelEvent(QWheelEvent* event) {
    int turn = event->angleDelta().y();
    if (turn == 0) return;
    noteModifiers(event->modifiers());
    QPoint at = event->globalPosition().toPoint();
    orv::postInput(hwnd_, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<int16_t>(std::clamp(turn, -32768, 32767))),
                   pointParam(at));
    wake();
    event->accept();
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) { postMouse(event, WM_MOUSEMOVE); }

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    HWND target = keyTarget(hwnd_);
    uint16_t vk = virtualKey(event->key());
    if (vk) {
        orv::setKeyDown(static_cast<int16_t>(vk), true);
        orv::postInput(target, WM_KEYDOWN, vk, MAKELONG(1, 0));
    }
    if (!translatedFromKey(vk)) {
        for (char c : cp437Bytes(event->text()))
            if (c) orv::postInput(target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), MAKELONG(1, 0));
    }
    wake();
}

void WindowWidget::keyReleaseEvent(QKeyEvent* event) {
    noteModifiers(event->modifiers());
    uint16_t vk = virtualKey(event->key());
    if (!vk) return;
    orv::setKeyDown(static_cast<int16_t>(vk), false);
    orv::postInput(keyTarget(hwnd_), WM_KEYUP, vk, MAKELONG(1, 0));
    wake();
}

// The user resized a top-level window: the runtime learns it as a placement of its own.
void WindowWidget::resizeEvent(QResizeEvent*) {
    if (placing || !topLevel_) {
        layoutClient();
        return;
    }
    RECT r{};
    GetWindowRect(hwnd_, &r);
    if (r.right - r.left != width() || r.bottom - r.top != height())
        SetWindowPos(hwnd_, 0, 0, 0, static_cast<int16_t>(width()), static_cast<int16_t>(height()),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layoutClient();
    wake();
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    if (!topLevel_ || parentWidget()) return;
    event->ignore();  // the program decides: WM_CLOSE destroys the window by default
    orv::postInput(hwnd_, WM_CLOSE, 0, 0);
    wake();
}

}  // namespace orvqt

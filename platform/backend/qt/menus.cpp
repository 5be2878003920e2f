// Frames of top-level windows: a dialog's frame, a disabled owner, and the menu bar,
// which sits in a frame around the window so that the window's client area stays the
// runtime's. A pick is queued as the window's WM_COMMAND; accelerator names show
// beside the items, but the keys go to the program, whose TranslateAccelerator acts.
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>

#include <set>

#include "qt_internal.h"
#include "orvplat/runtime_services.h"

namespace orvqt {
namespace {

class FrameWidget final : public QWidget {
public:
    explicit FrameWidget(HWND hwnd) : hwnd_(hwnd) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        NativeWindow* w = nativeWindow(hwnd_);
        if (!w || !w->widget) return;
        int mh = menuBarHeight(*w);
        if (w->menuBar) w->menuBar->setGeometry(0, 0, width(), mh);
        w->widget->setGeometry(0, mh, width(), std::max(height() - mh, 1));
    }
    void closeEvent(QCloseEvent* event) override {
        event->ignore();  // the program decides
        orv::postInput(hwnd_, WM_CLOSE, 0, 0);
        wake();
    }

private:
    HWND hwnd_;
};

QString latin1(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<int>(s.size())); }

void addItems(QMenu* menu, HWND hwnd, const std::vector<orv::MenuItemView>& items);

void addItem(QWidget* into, HWND hwnd, const orv::MenuItemView& item) {
    auto* menuBar = qobject_cast<QMenuBar*>(into);
    auto* menu = qobject_cast<QMenu*>(into);
    if (item.separator) {
        if (menu) menu->addSeparator();
        return;
    }
    if (item.popup) {
        QMenu* sub = menuBar ? menuBar->addMenu(latin1(item.text)) : menu->addMenu(latin1(item.text));
        sub->setEnabled(item.enabled);
        addItems(sub, hwnd, item.items);
        return;
    }
    QAction* a = menuBar ? menuBar->addAction(latin1(item.text)) : menu->addAction(latin1(item.text));
    a->setCheckable(item.checked);
    a->setChecked(item.checked);
    a->setEnabled(item.enabled);
    UINT id = item.id;
    QObject::connect(a, &QAction::triggered, [hwnd, id] {
        orv::postInput(hwnd, WM_COMMAND, static_cast<WPARAM>(id), 0);
        wake();
    });
}

void addItems(QMenu* menu, HWND hwnd, const std::vector<orv::MenuItemView>& items) {
    for (const orv::MenuItemView& item : items) addItem(menu, hwnd, item);
}

void makeFrame(NativeWindow& w) {
    WindowWidget* widget = w.widget;
    bool visible = widget->isVisible();
    QPoint at = widget->pos();
    auto* frame = new FrameWidget(w.hwnd);
    frame->setWindowTitle(widget->windowTitle());
    auto* bar = new QMenuBar(frame);
    bar->setNativeMenuBar(false);
    w.frame = frame;
    w.menuBar = bar;
    widget->placing = true;
    widget->setParent(frame);
    widget->move(0, menuBarHeight(w));
    widget->show();
    widget->placing = false;
    frame->move(at);
    frame->resize(widget->width(), widget->height() + menuBarHeight(w));
    frame->setVisible(visible);
}

}  // namespace

QWidget* outerWidget(NativeWindow& w) { return w.frame ? w.frame.data() : static_cast<QWidget*>(w.widget.data()); }

int menuBarHeight(const NativeWindow& w) { return w.menuBar ? w.menuBar->sizeHint().height() : 0; }

void markMenuChanged(HWND hwnd) {
    NativeWindow* w = nativeWindow(hwnd);
    if (!w || !w->widget || !w->widget->topLevel()) return;
    std::vector<orv::MenuItemView> items;
    if (!orv::menuView(hwnd, &items)) {
        if (w->menuBar) static_cast<QMenuBar*>(w->menuBar.data())->clear();
        return;
    }
    if (!w->frame) makeFrame(*w);
    auto* bar = static_cast<QMenuBar*>(w->menuBar.data());
    bar->clear();
    for (const orv::MenuItemView& item : items) addItem(bar, hwnd, item);
    int mh = menuBarHeight(*w);
    bar->setGeometry(0, 0, w->frame->width(), mh);
    w->widget->placing = true;
    w->widget->move(0, mh);
    w->frame->resize(w->widget->width(), w->widget->height() + mh);
    w->widget->placing = false;
}

void showFrame(HWND hwnd) {
    NativeWindow* w = nativeWindow(hwnd);
    orv::FrameView view;
    if (!w || !w->widget || !w->widget->topLevel() || !orv::frameView(hwnd, &view)) return;
    QWidget* outer = outerWidget(*w);
    if (view.dialog && !(outer->windowFlags() & Qt::Dialog)) {
        bool visible = outer->isVisible();
        outer->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              (view.modalFrame ? Qt::MSWindowsFixedSizeDialogHint : Qt::WindowFlags()));
        outer->setVisible(visible);
    }
    outer->setEnabled(view.enabled);
    if (view.minimized && !outer->isMinimized() && outer->isVisible()) outer->showMinimized();
    if (!view.minimized && outer->isMinimized()) outer->showNormal();
}

}  // namespace orvqt

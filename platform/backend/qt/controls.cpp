// Controls as real Qt widgets. The runtime keeps every control's state; this file
// shows it (orv::controlView) and reports what the user does as the runtime's queued
// messages: a click as BM_CLICK, a choice in a list as orv::WM_ORV_PICK, typing in a field
// through orv::editTyped. Dialog keys (Tab, Enter, Esc, arrows between buttons,
// Alt+letter) go to the runtime's dialog manager, not to Qt's focus chain.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <set>

#include "qt_internal.h"
#include "orvplat/runtime_services.h"

namespace orvqt {
namespace {

using Kind = orv::ControlView::Kind;
// Windows whose control must be shown again. markControlChanged adds to it, refreshChangedControls
// empties it, and being a set it turns several marks on one window into a single refresh.
std::set<HWND> dirty;

// The explicit length keeps a zero byte inside the string from ending it early.
QString latin1(const std::string& s) { return QString::fromLatin1(s.c_str(), static_cast<int>(s.size())); }
// The runtime holds one byte per character, so a typed character outside Latin-1 does not survive
// this step.
std::string bytes(const QString& s) { return s.toLatin1().toStdString(); }

// A label shows "&x" as x; "&&" is one ampersand.
QString withoutMnemonic(const std::string& s) {
    QString out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Skips the ampersand and lets the next character through unexamined: "&Open" gives "Open"
        // and "A&&B" gives "A&B". An ampersand at the very end has nothing after it and is kept.
        if (s[i] == '&' && i + 1 < s.size()) ++i;
        out += QChar::fromLatin1(s[i]);
    }
    return out;
}

// The message is queued before wake(), so it is already there when the runtime looks.
void post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    orv::postInput(hwnd, message, wParam, lParam);
    wake();
}

// Climbs from an object to the nearest ancestor carrying the "orvHwnd" property that refresh sets.
// The line edit inside an editable combo has no such property and is found through the combo.
// Gives 0 when no ancestor has one.
HWND hwndOf(QObject* o) {
    for (; o; o = o->parent()) {
        QVariant v = o->property("orvHwnd");
        if (v.isValid()) return static_cast<HWND>(v.toUInt());
    }
    return 0;
}

bool wantsArrows(int kind) { return kind == Kind::ListBox || kind == Kind::ComboBox || kind == Kind::Edit; }

class DialogKeys final : public QObject {
public:
    // Returning true swallows the event, so Qt does not act on a key already posted to the
    // runtime; returning false leaves it to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        HWND hwnd = hwndOf(watched);
        NativeWindow* w = nativeWindow(hwnd);
        if (!w) return false;
        if (event->type() == QEvent::FocusIn) {
            // Posted only when the runtime believes the focus is elsewhere. Without the test, a
            // focus the runtime itself asked for through showFocus would be reported back to it.
            if (GetFocus() != hwnd) post(hwnd, orv::WM_ORV_FOCUS, 0, 0);
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The posted messages carry no modifiers, so the Shift and Ctrl states are recorded before
        // anything is posted.
        orv::setKeyDown(VK_SHIFT, (key->modifiers() & Qt::ShiftModifier) != 0);
        orv::setKeyDown(VK_CONTROL, (key->modifiers() & Qt::ControlModifier) != 0);
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty()) {
            post(hwnd, WM_SYSCHAR, static_cast<WPARAM>(key->text().at(0).toLatin1()), MAKELONG(1, 0));
            return true;
        }
        // A list of several selections moves and toggles in the runtime, which keeps them.
        if (auto* list = qobject_cast<QListWidget*>(w->control.data());
            list && list->selectionMode() == QAbstractItemView::MultiSelection) {
            // Other keys, such as Tab and Enter, leave this switch and go through the common one
            // below.
            switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Home:
            case Qt::Key_End:
            case Qt::Key_Space: post(hwnd, WM_KEYDOWN, virtualKey(key->key()), MAKELONG(1, 0)); return true;
            default: break;
            }
        }
        uint16_t vk = 0;
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab: vk = VK_TAB; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = VK_RETURN; break;
        case Qt::Key_Escape: vk = VK_ESCAPE; break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
            // In these kinds the arrows move the caret or the current item, which is Qt's work
            // here; the change comes back through the widget's own signals.
            if (wantsArrows(w->controlKind)) return false;
            vk = virtualKey(key->key());
            break;
        default: {
            // A letter on a button is a mnemonic of the dialog.
            bool button = w->controlKind == Kind::PushButton || w->controlKind == Kind::DefaultButton ||
                          w->controlKind == Kind::CheckBox || w->controlKind == Kind::RadioButton;
            // Space is not a letter or number, so it reaches Qt, which presses the button and ends
            // in BM_CLICK through clicked. Typing in an edit field also falls through to Qt here.
            if (button && !key->text().isEmpty() && key->text().at(0).isLetterOrNumber()) {
                post(hwnd, WM_CHAR, static_cast<WPARAM>(key->text().at(0).toLatin1()), MAKELONG(1, 0));
                return true;
            }
            return false;
        }
        }
        // Backtab and Tab both become VK_TAB, so the Shift state is all that tells the runtime to
        // go backwards.
        if (key->key() == Qt::Key_Backtab) orv::setKeyDown(VK_SHIFT, true);
        post(hwnd, WM_KEYDOWN, vk, MAKELONG(1, 0));
        return true;
    }
};

// One filter serves all the controls: it keeps no state and finds the window from the watched
// object each time. It is not destroyed at exit.
DialogKeys& dialogKeys() {
    static DialogKeys* filter = new DialogKeys;
    return *filter;
}

// List items drawn in columns at the list's tab stops.
class TabStopDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Column offsets in pixels from the left of the row's text, copied in by fillList.
    std::vector<int16_t> stops;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QString text = index.data().toString();
        if (!text.contains('\t') || stops.empty()) return QStyledItemDelegate::paint(p, option, index);
        QStyleOptionViewItem plain = option;
        plain.text.clear();
        initStyleOption(&plain, index);
        // initStyleOption fills the text in again from the index, so it must be cleared after that
        // call. The style then draws just the background and selection, and the columns are
        // painted over them.
        plain.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, p);
        QStringList parts = text.split('\t');
        p->save();
        p->setPen(
            option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        int x = option.rect.left() + 2;
        for (int i = 0; i < parts.size(); ++i) {
            // Stops are measured from the row's left edge, not from the previous column. With the
            // row at 0 and stops 40 and 90, "a\tb\tc" is drawn at 2, 42 and 92.
            if (i > 0) x = option.rect.left() + 2 + (static_cast<size_t>(i - 1) < stops.size() ? stops[i - 1] : x);
            p->drawText(QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()), Qt::AlignVCenter,
                        parts[i]);
        }
        p->restore();
    }
};

QWidget* makeList(HWND hwnd, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setItemDelegate(new TabStopDelegate(list));
    // Covers single-selection lists, by mouse and keyboard alike. Row -1 means that no row is
    // current, and settingControl marks changes made by apply; neither is a choice of the user.
    QObject::connect(list, &QListWidget::currentRowChanged, [hwnd, list](int row) {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || w->settingControl || row < 0 || list->selectionMode() == QAbstractItemView::MultiSelection) return;
        post(hwnd, orv::WM_ORV_PICK, static_cast<WPARAM>(row), orv::PICK_SELECT);
    });
    // In a multiple-selection list the current row says nothing about what is selected, so clicks
    // are reported instead; the keys for such a list go through DialogKeys.
    QObject::connect(list, &QListWidget::itemClicked, [hwnd, list](QListWidgetItem* item) {
        NativeWindow* w = nativeWindow(hwnd);
        if (!w || w->settingControl || list->selectionMode() != QAbstractItemView::MultiSelection) return;
        post(hwnd, orv::WM_ORV_PICK, static_cast<WPARAM>(list->row(item)), orv::PICK_SELECT);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [hwnd, list](QListWidgetItem* item) {
        post(hwnd, orv::WM_ORV_PICK, static_cast<WPARAM>(list->row(item)), orv::PICK_DOUBLE);
    });
    return list;
}

// Tells the program when the user opens the list (CBN_DROPDOWN).
class RuntimeCombo final : public QComboBox {
public:
    RuntimeCombo(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {}
    void showPopup() override {
        NativeWindow* w = nativeWindow(hwnd_);
        // fillCombo also calls showPopup when the program opens the list. settingControl is set
        // then, so that opening is not reported as the user's.
        if (w && !w->settingControl) post(hwnd_, orv::WM_ORV_PICK, 0, orv::PICK_DROP);
        QComboBox::showPopup();
    }

private:
    HWND hwnd_;
};

QWidget* makeCombo(HWND hwnd, QWidget* parent, bool editable) {
    auto* combo = new RuntimeCombo(hwnd, parent);
    combo->setEditable(editable);
    // Otherwise Enter in the field would add the typed text as a new item, and the list would no
    // longer match the runtime's.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // activated is emitted for a user's choice and not for setCurrentIndex, so no settingControl
    // test is needed.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated),
                     [hwnd](int index) { post(hwnd, orv::WM_ORV_PICK, static_cast<WPARAM>(index), orv::PICK_SELECT); });
    if (editable) {
        // Focus and keys in an editable combo go to its inner line edit, which the filter that
        // refresh installs on the combo itself does not see.
        combo->lineEdit()->installEventFilter(&dialogKeys());
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [hwnd, combo](const QString& text) {
            orv::editTyped(hwnd, bytes(text), static_cast<int16_t>(combo->lineEdit()->cursorPosition()));
            wake();
        });
    }
    return combo;
}

template <class B>
QWidget* makeButton(HWND hwnd, QWidget* parent) {
    auto* b = new B(parent);
    QObject::connect(b, &QAbstractButton::clicked, [hwnd] {
        post(hwnd, BM_CLICK, 0, 0);
        // Qt has already flipped the mark of a check box by now. Marking the control makes the
        // next refresh put the runtime's state back over it.
        markControlChanged(hwnd);  // the runtime decides the check mark
    });
    return b;
}

// Creates the Qt widget for a control as a child of its window's widget, and connects what the
// user can do to it. Null means the kind has no widget, which refresh records.
QWidget* makeWidget(NativeWindow& w, const orv::ControlView& v) {
    QWidget* parent = w.widget;
    HWND hwnd = w.hwnd;
    switch (v.kind) {
    case Kind::PushButton:
    case Kind::DefaultButton: return makeButton<QPushButton>(hwnd, parent);
    case Kind::CheckBox: return makeButton<QCheckBox>(hwnd, parent);
    case Kind::RadioButton: {
        auto* r = static_cast<QRadioButton*>(makeButton<QRadioButton>(hwnd, parent));
        // With auto-exclusion Qt would clear sibling buttons by itself and resist unchecking the
        // current one; the marks have to follow the runtime through apply.
        r->setAutoExclusive(false);
        return r;
    }
    case Kind::GroupBox: {
        auto* g = new QGroupBox(parent);
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Both the box and its host window let the mouse through, and the host goes below its
        // siblings, so the frame does not cover the controls it surrounds.
        w.widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        w.widget->lower();
        return g;
    }
    case Kind::Text: return new QLabel(parent);
    case Kind::Frame: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        return f;
    }
    case Kind::Icon: {
        auto* l = new QLabel(parent);
        l->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
        return l;
    }
    case Kind::Edit: {
        auto* e = new QLineEdit(parent);
        QObject::connect(e, &QLineEdit::textEdited, [hwnd, e](const QString& text) {
            orv::editTyped(hwnd, bytes(text), static_cast<int16_t>(e->cursorPosition()));
            wake();
        });
        return e;
    }
    case Kind::ListBox: return makeList(hwnd, parent);
    case Kind::ComboBox: return makeCombo(hwnd, parent, v.editable);
    case Kind::ScrollBar: {
        auto* q = new QScrollBar(v.vertical ? Qt::Vertical : Qt::Horizontal, parent);
        q->setFocusPolicy(Qt::NoFocus);
        // Starts disabled, and apply leaves it so, because the scroll range decides this.
        q->setEnabled(false);
        connectScrollBar(q, hwnd, SB_CTL);
        w.controlBar = q;
        return q;
    }
    default: return nullptr;
    }
}

// 1 is centred, 2 is right and anything else is left. The vertical part is top, which apply masks
// out for an edit field.
Qt::Alignment alignment(uint8_t a) {
    return (a == 1 ? Qt::AlignHCenter : (a == 2 ? Qt::AlignRight : Qt::AlignLeft)) | Qt::AlignTop;
}

void fillList(QListWidget* list, const orv::ControlView& v) {
    list->setSelectionMode(v.multiple ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    if (auto* d = dynamic_cast<TabStopDelegate*>(list->itemDelegate())) d->stops = v.tabStops;
    // Items are rebuilt only when their count or a text differs, since clearing the list would
    // also lose its scroll position.
    bool same = list->count() == static_cast<int>(v.items.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == latin1(v.items[static_cast<size_t>(i)]);
    if (!same) {
        list->clear();
        for (const std::string& s : v.items) list->addItem(latin1(s));
    }
    // v.selected must have at least as many entries as v.items.
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(v.selected[static_cast<size_t>(i)] != 0);
    // NoUpdate moves the current row without touching the selection just set above.
    if (v.current >= 0 && v.current < list->count()) list->setCurrentRow(v.current, QItemSelectionModel::NoUpdate);
}

void fillCombo(QComboBox* combo, const orv::ControlView& v) {
    bool same = combo->count() == static_cast<int>(v.items.size());
    for (int i = 0; same && i < combo->count(); ++i)
        same = combo->itemText(i) == latin1(v.items[static_cast<size_t>(i)]);
    if (!same) {
        combo->clear();
        for (const std::string& s : v.items) combo->addItem(latin1(s));
    }
    combo->setCurrentIndex(v.current);
    // Must follow setCurrentIndex, which puts the chosen item's text in the field. Equal text is
    // left alone, as setting it would move the cursor to the end.
    if (combo->isEditable() && combo->currentText() != latin1(v.text)) combo->setEditText(latin1(v.text));
    // The list opens and closes when the program says so (CB_SHOWDROPDOWN); the user's
    // own opening is Qt's until the program speaks again.
    bool said = combo->property("orvDropped").toBool();
    // Compares with what the program last said, not with what is on screen. If the user closes a
    // list the program opened, both values stay true and it is not reopened.
    if (v.dropped != said) {
        combo->setProperty("orvDropped", v.dropped);
        if (v.dropped) combo->showPopup();
        else combo->hidePopup();
    }
}

void apply(NativeWindow& w, const orv::ControlView& v) {
    QWidget* c = w.control;
    if (!c) return;
    // Holds back the widget's own signals until apply returns, so that showing the state does not
    // look like user input.
    const QSignalBlocker quiet(c);
    if (v.kind != Kind::ScrollBar) c->setEnabled(v.enabled);  // a bar is enabled by its range
    c->setFont(resolveFont(v.font).font);
    switch (v.kind) {
    case Kind::PushButton:
    case Kind::DefaultButton: {
        auto* b = static_cast<QPushButton*>(c);
        b->setText(latin1(v.text));
        b->setDefault(v.kind == Kind::DefaultButton);
        break;
    }
    case Kind::CheckBox: {
        auto* b = static_cast<QCheckBox*>(c);
        b->setText(latin1(v.text));
        // Once a box has shown the third state it stays tristate, even after its value goes back
        // to 0 or 1.
        b->setTristate(v.check == 2 || b->isTristate());
        b->setCheckState(v.check == 2 ? Qt::PartiallyChecked : (v.check ? Qt::Checked : Qt::Unchecked));
        break;
    }
    case Kind::RadioButton: {
        auto* b = static_cast<QRadioButton*>(c);
        b->setText(latin1(v.text));
        b->setChecked(v.check != 0);
        break;
    }
    case Kind::GroupBox: static_cast<QGroupBox*>(c)->setTitle(latin1(v.text)); break;
    case Kind::Text: {
        auto* l = static_cast<QLabel*>(c);
        l->setText(withoutMnemonic(v.text));
        l->setAlignment(alignment(v.align));
        l->setWordWrap(true);
        break;
    }
    case Kind::Edit: {
        auto* e = static_cast<QLineEdit*>(c);
        // Setting equal text would needlessly drop the field's undo history. The caret comes after
        // the text, because setText moves it to the end and a position is limited to the text
        // present.
        if (e->text() != latin1(v.text)) e->setText(latin1(v.text));
        e->setCursorPosition(v.caret);
        e->setReadOnly(v.readOnly);
        e->setEchoMode(v.password ? QLineEdit::Password : QLineEdit::Normal);
        e->setAlignment(alignment(v.align) & Qt::AlignHorizontal_Mask);
        break;
    }
    case Kind::ListBox: fillList(static_cast<QListWidget*>(c), v); break;
    case Kind::ComboBox: fillCombo(static_cast<QComboBox*>(c), v); break;
    default: break;
    }
}

// Makes the widget on first use, then shows the runtime's state in it. Does nothing if the window
// is gone or the runtime has no control view for it.
void refresh(HWND hwnd) {
    NativeWindow* w = nativeWindow(hwnd);
    orv::ControlView v;
    if (!w || !w->widget || !orv::controlView(hwnd, &v)) return;
    // controlKind plus 1000 records that a kind has no widget. A kind of 5 is stored as 1005, so
    // later refreshes do not try again unless the kind changes.
    if (!w->control && w->controlKind != v.kind + 1000) {
        w->control = makeWidget(*w, v);
        w->controlKind = v.kind;
        if (QWidget* c = w->control) {
            c->setProperty("orvHwnd", static_cast<uint>(hwnd));
            c->installEventFilter(&dialogKeys());
            c->show();
            w->widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
            // A combo's height in the Windows convention includes its dropped list. The host is
            // cut to the closed field: 120 with a size hint of 24 becomes 24, while a smaller host
            // is not enlarged.
            if (v.kind == Kind::ComboBox)
                w->widget->resize(w->widget->width(), std::min(w->widget->height(), c->sizeHint().height()));
        } else {
            w->controlKind = v.kind + 1000;  // drawn by the program: no widget
        }
        // Comes after the resize, so that the layout uses the final size.
        w->widget->layoutClient();
    }
    // Needed besides the signal blocker in apply: RuntimeCombo::showPopup is a direct call, which
    // blocking signals does not stop.
    w->settingControl = true;
    apply(*w, v);
    w->settingControl = false;
}

}  // namespace

void markControlChanged(HWND hwnd) {
    // The widget is made at once, so that what follows (a scroll range) finds it; its
    // state is shown when the program next waits.
    NativeWindow* w = nativeWindow(hwnd);
    if (w && !w->control && w->controlKind < 1000) refresh(hwnd);
    dirty.insert(hwnd);
}

void refreshChangedControls() {
    // Works on a copy with the set already cleared, so a mark made during a refresh is kept for
    // the next round and does not disturb this loop.
    std::vector<HWND> now(dirty.begin(), dirty.end());
    dirty.clear();
    for (HWND h : now) refresh(h);
}

// Drops a pending mark, so a later round does not look up a window that is gone.
void forgetNative(HWND hwnd) { dirty.erase(hwnd); }

void showFocus(HWND hwnd) {
    // Pending state goes first: a widget still disabled in Qt could not take the focus.
    refreshChangedControls();
    NativeWindow* w = nativeWindow(hwnd);
    if (!w || !w->widget) return;
    QWidget* target = w->control ? w->control.data() : w->widget.data();
    // The typing happens in the combo's inner line edit, so that is what gets the focus.
    if (auto* combo = qobject_cast<QComboBox*>(target); combo && combo->isEditable()) target = combo->lineEdit();
    if (QWidget* top = target->window(); top && !top->isActiveWindow() && top->isVisible()) top->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
}

}  // namespace orvqt

// Message boxes, file dialogs and the font chooser, shown without a loop of their
// own: each is opened and left to the runtime's message loop, and its answer is handed
// back through orv::modalAnswered when the user closes it.
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "font_dialog.h"
#include "qt_internal.h"

namespace orvqt {
namespace {

// Kept for the process's life like the application object: widgets must not be
// destroyed by exit handlers after Qt has gone.
std::map<int, std::unique_ptr<QDialog>>& open = *new std::map<int, std::unique_ptr<QDialog>>;
std::vector<std::unique_ptr<QDialog>>& closed =
    *new std::vector<std::unique_ptr<QDialog>>;  // deleted when no signal of theirs runs

// Dialogs are windows of their own: the runtime disables the owner itself, and a Qt
// child of a disabled widget would be disabled with it.
QWidget* ownerWidget(HWND) { return nullptr; }

QMessageBox::Icon boxIcon(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int16_t firstButton(UINT type) { return (type & 0x0F) == MB_YESNO ? IDYES : IDOK; }

void finish(int id, const orv::ModalAnswer& answer) {
    auto it = open.find(id);
    if (it == open.end()) return;
    it->second->hide();
    closed.push_back(std::move(it->second));
    open.erase(it);
    orv::modalAnswered(id, answer);
    wake();
}

QDialog* messageBox(int id, const orv::ModalRequest& r) {
    auto* box = new QMessageBox(boxIcon(r.type), QString::fromLatin1(r.caption.c_str()),
                                QString::fromLatin1(r.text.c_str()), QMessageBox::NoButton, ownerWidget(r.owner));
    struct Button {
        QMessageBox::StandardButton button;
        int16_t code;
    };
    std::vector<Button> buttons;
    switch (r.type & 0x0F) {
    case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: buttons = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Button& b : buttons) {
        QPushButton* q = box->addButton(b.button);
        int16_t code = b.code;
        QObject::connect(q, &QPushButton::clicked, [id, code] {
            orv::ModalAnswer a;
            a.code = code;
            finish(id, a);
        });
    }
    // Closing the box by its frame is its last button (Cancel or No), or OK.
    int16_t escape = buttons.back().code;
    QObject::connect(box, &QDialog::rejected, [id, escape] {
        orv::ModalAnswer a;
        a.code = escape;
        finish(id, a);
    });
    return box;
}

QString nameFilters(const orv::ModalRequest& r) {
    QStringList out;
    for (const auto& [name, patterns] : r.filters) {
        QString p = QString::fromLatin1(patterns.c_str());
        p.replace(';', ' ');
        // Patterns of this platform's programs are upper case; files here mostly lower.
        out << QString::fromLatin1(name.c_str()).section('(', 0, 0).trimmed() + " (" + p + " " + p.toLower() + ")";
    }
    return out.join(";;");
}

QDialog* fileDialog(int id, const orv::ModalRequest& r) {
    auto* d = new QFileDialog(ownerWidget(r.owner), QString::fromLatin1(r.caption.c_str()),
                              QString::fromLocal8Bit(r.initialDir.c_str()), nameFilters(r));
    d->setOption(QFileDialog::DontUseNativeDialog);
    // The runtime asks before overwriting, the same way on every backend.
    d->setOption(QFileDialog::DontConfirmOverwrite);
    d->setAcceptMode(r.kind == orv::ModalRequest::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d->setFileMode(r.kind == orv::ModalRequest::SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.initialName.empty()) d->selectFile(QString::fromLocal8Bit(r.initialName.c_str()));
    QObject::connect(d, &QFileDialog::finished, [id, d](int result) {
        orv::ModalAnswer a;
        QStringList files = d->selectedFiles();
        a.code = result == QDialog::Accepted && !files.isEmpty() ? 1 : 0;
        if (a.code) a.text = files.first().toLocal8Bit().toStdString();
        finish(id, a);
    });
    return d;
}

QDialog* fontDialog(int id, const orv::ModalRequest& r) {
    auto* d = new FontChooser(QString::fromLatin1(r.fontFace.c_str()), r.fontHeight, ownerWidget(r.owner));
    QObject::connect(d, &QDialog::finished, [id, d](int result) {
        orv::ModalAnswer a;
        a.code = result == QDialog::Accepted ? 1 : 0;
        a.text = d->face().toLatin1().toStdString();
        a.number = static_cast<int16_t>(d->height());
        finish(id, a);
    });
    return d;
}

// Without a screen nobody could answer: the dialog is told on standard error and
// answered as its first button (a file or font dialog: cancelled).
void answerOffscreen(int id, const orv::ModalRequest& r) {
    orv::ModalAnswer a;
    if (r.kind == orv::ModalRequest::MessageBox) {
        std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.text.c_str());
        a.code = firstButton(r.type);
    } else {
        std::fprintf(stderr, "%s: cancelled without a screen\n", r.caption.c_str());
    }
    orv::modalAnswered(id, a);
}

}  // namespace

void showModalDialog(int id, const orv::ModalRequest& r) {
    // Tests that answer by clicking the widget ask for it to be shown offscreen too.
    const char* show = std::getenv("ORVANE_OFFSCREEN_DIALOGS");
    bool shownOffscreen = show && std::strcmp(show, "show") == 0;
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !shownOffscreen) {
        answerOffscreen(id, r);
        return;
    }
    QDialog* d = nullptr;
    switch (r.kind) {
    case orv::ModalRequest::MessageBox: d = messageBox(id, r); break;
    case orv::ModalRequest::OpenFile:
    case orv::ModalRequest::SaveFile: d = fileDialog(id, r); break;
    case orv::ModalRequest::Font: d = fontDialog(id, r); break;
    }
    // Modal for the user through the runtime, which has disabled the owner; Qt's own
    // modality would also block dialogs that the program opens meanwhile.
    d->setWindowModality(Qt::NonModal);
    open[id].reset(d);
    d->show();
}

void closeModalDialog(int id) {
    auto it = open.find(id);
    if (it == open.end()) return;
    it->second->hide();
    closed.push_back(std::move(it->second));
    open.erase(it);
}

void buryClosedDialogs() { closed.clear(); }

}  // namespace orvqt

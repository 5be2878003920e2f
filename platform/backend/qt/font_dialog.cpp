// The font chooser: faces, pixel heights and a sample. A terminal lines its columns up
// only in a fixed-pitch face, so those come first; the face is shown in its regular
// style, which is what the chosen font is drawn in (the answer carries the face and
// the height).
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>

#include <algorithm>

#include "font_dialog.h"

namespace orvqt {
namespace {

// Fontconfig calls some proportional families fixed-pitch by alias: measure.
bool reallyFixedPitch(const QString& family) {
    QFont f(family);
    f.setPixelSize(16);
    QFontMetrics m(f);
    return QFontDatabase::isFixedPitch(family) &&
           m.horizontalAdvance(QLatin1Char('i')) == m.horizontalAdvance(QLatin1Char('W'));
}

QStringList facesFixedPitchFirst() {
    QStringList fixed, proportional;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family)) continue;
        (reallyFixedPitch(family) ? fixed : proportional).append(family);
    }
    return fixed + proportional;
}

QFont regularOf(const QString& family, int height) {
    QFont f(family);
    f.setPixelSize(std::max(height, 1));
    f.setWeight(QFont::Normal);
    f.setStyle(QFont::StyleNormal);
    return f;
}

}  // namespace

FontChooser::FontChooser(const QString& face, int height, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Font"));
    faces_ = new QListWidget(this);
    heights_ = new QListWidget(this);
    sample_ = new QLabel(QStringLiteral("AaBbYyZz 0123 \u2554\u2550\u2557\u2591\u2592\u2593"), this);
    sample_->setMinimumHeight(60);
    sample_->setAlignment(Qt::AlignCenter);
    for (const QString& f : facesFixedPitchFirst()) faces_->addItem(f);
    for (int h : {8, 10, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32, 36, 40, 48})
        heights_->addItem(QString::number(h));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* grid = new QGridLayout(this);
    auto* faceLabel = new QLabel(QStringLiteral("&Font:"), this);
    auto* heightLabel = new QLabel(QStringLiteral("&Size (pixels):"), this);
    faceLabel->setBuddy(faces_);  // Alt+F and Alt+S go to the lists
    heightLabel->setBuddy(heights_);
    grid->addWidget(faceLabel, 0, 0);
    grid->addWidget(heightLabel, 0, 1);
    grid->addWidget(faces_, 1, 0);
    grid->addWidget(heights_, 1, 1);
    grid->addWidget(sample_, 2, 0, 1, 2);
    grid->addWidget(buttons, 3, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(faces_, &QListWidget::currentRowChanged, this, [this] { showSample(); });
    connect(heights_, &QListWidget::currentRowChanged, this, [this] { showSample(); });
    connect(faces_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    select(face.isEmpty() ? QStringLiteral("DejaVu Sans Mono") : face, height > 0 ? height : 16);
    resize(460, 340);
}

void FontChooser::select(const QString& face, int height) {
    auto found = faces_->findItems(face, Qt::MatchFixedString);
    faces_->setCurrentItem(found.isEmpty() ? faces_->item(0) : found.first());
    auto size = heights_->findItems(QString::number(height), Qt::MatchExactly);
    if (size.isEmpty()) {
        heights_->addItem(QString::number(height));
        heights_->sortItems();
        size = heights_->findItems(QString::number(height), Qt::MatchExactly);
    }
    heights_->setCurrentItem(size.first());
}

QString FontChooser::face() const { return faces_->currentItem() ? faces_->currentItem()->text() : QString(); }

int FontChooser::height() const { return heights_->currentItem() ? heights_->currentItem()->text().toInt() : 16; }

void FontChooser::showSample() { sample_->setFont(regularOf(face(), height())); }

}  // namespace orvqt

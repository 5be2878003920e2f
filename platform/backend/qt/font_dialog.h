// The font chooser of the Qt backend (font_dialog.cpp).
#pragma once
#include <QDialog>

class QLabel;
class QListWidget;

namespace orvqt {

class FontChooser final : public QDialog {
public:
    FontChooser(const QString& face, int height, QWidget* parent);
    QString face() const;
    int height() const;  // in pixels

private:
    void select(const QString& face, int height);
    void showSample();
    QListWidget* faces_;
    QListWidget* heights_;
    QLabel* sample_;
};

}  // namespace orvqt

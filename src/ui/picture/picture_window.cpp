/*
 * Shows one stored image in a dialog, scaled into the picture label with its aspect ratio kept.
 * setPicture and every resize both call fit, which always scales from the stored original, so
 * shrinking and then growing loses no detail.
 */
#include "ui/picture/picture_window.h"

#include "ui_picture_window.h"

#include <QPixmap>

namespace gelmira {

PictureWindow::PictureWindow(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PictureWindow>()) {
    ui_->setupUi(this);
}

PictureWindow::~PictureWindow() = default;

void PictureWindow::setPicture(const QImage& picture, const QString& title) {
    picture_ = picture;
    setWindowTitle(title);
    fit();
}

void PictureWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fit();
}

void PictureWindow::fit() {
    // A null image empties the label rather than showing a blank pixmap.
    if (picture_.isNull()) {
        ui_->picture->clear();
        return;
    }
    ui_->picture->setPixmap(QPixmap::fromImage(
        picture_.scaled(ui_->picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace gelmira

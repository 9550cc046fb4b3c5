/*
 * Shows one image in a dialog that deletes itself when closed, painting its stored copy scaled to
 * fit and centred.
 */
#include "ui/audit/qc_picture_window.h"

#include <QPainter>

namespace gelmira {

QcPictureWindow::QcPictureWindow(const QImage& picture, const QString& title, QWidget* parent)
    : QDialog(parent), picture_(picture) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    // Fits within 900 by 700 with proportions kept, enlarging small images too: 1800x1000 gives
    // 900x500, and 300x200 gives 900x600.
    resize(picture.size().scaled(900, 700, Qt::KeepAspectRatio));
}

void QcPictureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QSize size = picture_.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

} // namespace gelmira

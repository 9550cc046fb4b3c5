/*
 * Draws a round status indicator in one of three colours. setState lets enabled=false override the
 * on flag, and calls update only when the look changes.
 */
#include "ui/widgets/lamp.h"

#include <QPainter>

namespace gelmira {

Lamp::Lamp(QWidget* parent) : QWidget(parent) {
    setMinimumSize(14, 14);
}

void Lamp::setState(bool enabled, bool on) {
    const Look look = !enabled ? Look::Disabled : on ? Look::On : Look::Off;
    if (look == look_)
        return;
    look_ = look;
    update();
}

QColor Lamp::colour(Look look) {
    switch (look) {
    case Look::On:
        return QColor(0, 255, 0); // lime
    case Look::Disabled:
        return QColor(255, 255, 0);
    case Look::Off:
        break;
    }
    // Off falls through to red.
    return QColor(255, 0, 0);
}

void Lamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle uses the shorter side less 2 pixels so the outline is not clipped. For example,
    // 30x18 gives a side of 16, placed at x=7, y=1.
    const int side = std::min(width(), height()) - 2;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(colour(look_));
    painter.drawEllipse(circle);
}

} // namespace gelmira

#pragma once

#include <QDialog>
#include <QImage>

namespace gelmira {

// One picture, stretched to the window with its proportions kept.
class QcPictureWindow : public QDialog {
    Q_OBJECT

public:
    QcPictureWindow(const QImage& picture, const QString& title, QWidget* parent = nullptr);
    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace gelmira

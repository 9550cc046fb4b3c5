#pragma once

#include <QDialog>
#include <QImage>
#include <memory>

namespace Ui {
class PictureWindow;
}

namespace gelmira {

// One picture, stretched to the window with its proportions kept. The picture
// comes as an image: reading the file is the station's work.
class PictureWindow : public QDialog {
    Q_OBJECT

public:
    explicit PictureWindow(QWidget* parent = nullptr);
    ~PictureWindow() override;

    void setPicture(const QImage& picture, const QString& title = {});
    const QImage& picture() const { return picture_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    std::unique_ptr<Ui::PictureWindow> ui_;
    QImage picture_;
};

} // namespace gelmira

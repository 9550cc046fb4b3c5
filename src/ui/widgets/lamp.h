#pragma once

#include <QColor>
#include <QWidget>

namespace gelmira {

// A status lamp with the three looks of the program's lamps: on (lime), off
// (red) and disabled (yellow, whatever the value).
class Lamp : public QWidget {
    Q_OBJECT

public:
    enum class Look { On, Off, Disabled };

    explicit Lamp(QWidget* parent = nullptr);

    void setState(bool enabled, bool on);
    void setOn(bool on) { setState(true, on); }
    Look look() const { return look_; }
    static QColor colour(Look look);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Look look_ = Look::Off;
};

} // namespace gelmira

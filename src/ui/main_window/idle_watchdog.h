#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace gelmira {

// The idle watchdog of the operator screens: the idle time is the time since
// the last keyboard or mouse event in the program's own windows (an
// application-wide event filter). While running it looks every second and,
// once the idle time exceeds the timeout, reports expired() and stops.
class IdleWatchdog : public QObject {
    Q_OBJECT

public:
    explicit IdleWatchdog(QObject* parent = nullptr);
    ~IdleWatchdog() override;

    void setTimeout(int milliseconds) { timeout_ = milliseconds; }
    int timeout() const { return timeout_; }
    void setInterval(int milliseconds) { timer_.setInterval(milliseconds); }
    void start();
    void stop() { timer_.stop(); }
    bool isRunning() const { return timer_.isActive(); }
    qint64 idleTime() const { return lastInput_.elapsed(); }

signals:
    void idleTimeChanged(int milliseconds, int timeout);
    void expired();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QTimer timer_;
    QElapsedTimer lastInput_;
    int timeout_ = 30000;
};

} // namespace gelmira

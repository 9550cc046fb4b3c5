/*
 * Measures the time since the last keyboard or mouse input seen by an application-wide filter.
 * While its timer runs, it reports that time on each tick and signals once when the time passes
 * the timeout.
 */
#include "ui/main_window/idle_watchdog.h"

#include <QCoreApplication>
#include <QEvent>

namespace gelmira {

IdleWatchdog::IdleWatchdog(QObject* parent) : QObject(parent) {
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &IdleWatchdog::check);
    // The idle clock starts at construction, and start never restarts it, so a start after a long
    // quiet spell expires at the first check.
    lastInput_.start();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

IdleWatchdog::~IdleWatchdog() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void IdleWatchdog::start() {
    if (!timer_.isActive())
        timer_.start();
}

bool IdleWatchdog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        lastInput_.restart();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void IdleWatchdog::check() {
    const qint64 idle = lastInput_.elapsed();
    emit idleTimeChanged(int(std::min<qint64>(idle, INT_MAX)), timeout_);
    // The test is strictly greater: with the default 30000 ms and 1 s ticks, expiry comes at the
    // first check after 30000 ms. The timer then stops, so expired fires once per start.
    if (idle > timeout_) {
        timer_.stop();
        emit expired();
    }
}

} // namespace gelmira

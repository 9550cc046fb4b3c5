#pragma once

#include "platform/stop_request.h"

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace gelmira {

// How long a stopping program may take to finish the result it is handling.
inline constexpr std::chrono::seconds kStopGrace{30};

// While it exists, SIGINT and SIGTERM set the stop request instead of ending
// the process; a signal that arrives once a stop has been requested ends the
// process at once, as the signal would have. One at a time per process; the
// previous handlers come back when it is destroyed.
class StopSignals {
public:
    explicit StopSignals(const StopRequest& stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    StopRequest stop_; // keeps the flag the handler writes alive
};

// Watches a stop request from a thread of its own, so that it notices even
// while the thread it lives on is busy in a long tick. Once the stop is
// requested it emits stopRequested() on its own thread (when that thread next
// runs its event loop) and ends the process if it is still running `grace`
// later: with the stop signal's default action when a signal asked for the
// stop, otherwise as if terminated. Destroying it before then cancels that.
class StopDeadline : public QObject {
    Q_OBJECT

public:
    explicit StopDeadline(const StopRequest& stop, std::chrono::milliseconds grace = kStopGrace,
                          QObject* parent = nullptr);
    ~StopDeadline() override;

signals:
    void stopRequested();

private:
    void watch();

    StopRequest stop_;
    std::chrono::milliseconds grace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread watcher_;
};

} // namespace gelmira

#include "platform/stop_signals.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace gelmira {

namespace {

// What the signal handler may touch: lock-free atomics only.
std::atomic<std::atomic<bool>*> stopFlag{nullptr};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

void endAsSignalled(int signal) {
#ifndef _WIN32
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
#else
    std::signal(signal, SIG_DFL);
#endif
    std::raise(signal);
}

extern "C" void onStopSignal(int signal) {
    std::atomic<bool>* flag = stopFlag.load();
    if (!flag || flag->exchange(true)) {
        // Asked again while stopping: the sender wants the process gone now.
        // (The signal stays blocked until this handler returns, then ends us.)
        endAsSignalled(signal);
        return;
    }
    stopSignal.store(signal);
}

#ifndef _WIN32
struct sigaction previous[2];
#else
void (*previous[2])(int);
#endif

} // namespace

StopSignals::StopSignals(const StopRequest& stop) : stop_(stop) {
    stopSignal.store(0);
    stopFlag.store(stop_.flag());
    for (int i = 0; i < 2; ++i) {
#ifndef _WIN32
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // Restart interrupted reads and writes: a signal must not turn the
        // file work of the result being finished into an error.
        action.sa_flags = SA_RESTART;
        sigaction(kStopSignals[i], &action, &previous[i]);
#else
        previous[i] = std::signal(kStopSignals[i], onStopSignal);
#endif
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i) {
#ifndef _WIN32
        sigaction(kStopSignals[i], &previous[i], nullptr);
#else
        std::signal(kStopSignals[i], previous[i]);
#endif
    }
    stopFlag.store(nullptr);
}

StopDeadline::StopDeadline(const StopRequest& stop, std::chrono::milliseconds grace,
                           QObject* parent)
    : QObject(parent), stop_(stop), grace_(grace), watcher_([this] { watch(); }) {}

StopDeadline::~StopDeadline() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    watcher_.join();
}

void StopDeadline::watch() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    // A signal handler cannot wake a condition variable, so look every 50 ms.
    while (!finished_ && !stop_.requested())
        wake_.wait_for(lock, 50ms);
    if (finished_)
        return;
    QMetaObject::invokeMethod(
        this, [this] { emit stopRequested(); }, Qt::QueuedConnection);
    if (wake_.wait_for(lock, grace_, [this] { return finished_; }))
        return;
    std::fprintf(stderr, "Gelmira did not stop within %g seconds: ending now\n",
                 std::chrono::duration<double>(grace_).count());
    std::fflush(stderr);
    const int signal = stopSignal.load();
    endAsSignalled(signal ? signal : SIGTERM);
    std::_Exit(128 + (signal ? signal : SIGTERM));
}

} // namespace gelmira

#pragma once

#include "app/command_server.h"
#include "app/station.h"
#include "app/station_signals.h"
#include "qc/qc_targets.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <filesystem>
#include <functional>
#include <vector>

Q_DECLARE_METATYPE(gelmira::QcSettings)
Q_DECLARE_METATYPE(std::vector<gelmira::QcSettingsCell>)

namespace gelmira {

// The station as an actor for the window: the station lives on a thread of its
// own; every call here posts a command that runs there between ticks, and each
// answer comes back as a signal (or a reply on the caller's thread) carrying a
// copy. Nothing here hands out the station's state. Errors of a command reach
// the operator through reports().messageShown, as for a tick.
class StationHost : public QObject {
    Q_OBJECT

public:
    StationHost(std::filesystem::path home, std::filesystem::path executable,
                QObject* parent = nullptr);
    // Stops the station (the running tick finishes) and joins its thread.
    ~StationHost() override;

    // What the station reports, re-emitted on this object's thread.
    StationSignals& reports() { return signals_; }

    // Runs `command` on the station's thread with the station's error
    // boundary; `reply` then runs on `context`'s thread with whether it
    // completed and a copy of its result. A command posted after stop() is
    // dropped.
    template <typename Result>
    void post(std::function<Result(StationState&)> command, QObject* context,
              std::function<void(bool completed, Result result)> reply) {
        onStation([command = std::move(command), context = QPointer<QObject>(context),
                   reply = std::move(reply)](Station& station) {
            Result result{};
            const bool completed = station.runOnState([&](StationState& state) {
                result = command(state);
            }) == Station::Outcome::Completed;
            if (context)
                QMetaObject::invokeMethod(
                    context.data(), [reply, completed, result] { reply(completed, result); },
                    Qt::QueuedConnection);
        });
    }

    // The login timer's period (tests shorten it); call before start().
    void setLogoutPeriod(int milliseconds);

    // Start-up on the station's thread; startupFinished follows. The logout
    // timer runs from here.
    void start();
    void startPolling();
    void stopPolling();
    void pause();
    void login(const QString& name, const QString& password);
    void acknowledgeQcError();
    void openQcSettings();
    void saveQcSettings(const QcSettings& settings);
    // Any other command of the station (screening check, archives ...): its
    // end is reported by commandFinished(name, completed).
    void run(const QString& name, std::function<void(StationState&)> command);

    // Serves the commands other processes hand to this station (the caller
    // holds the program folder's lock), on the station's thread between
    // ticks. `runnerFor` makes the runner there. A socket that cannot listen
    // is reported as a message.
    void serveCommands(std::function<CommandServer::Runner(Station&)> runnerFor);

    // Asks the station to stop: the result being handled finishes, the rest
    // of the tick is skipped, nothing else runs. stopped() follows once the
    // thread has ended.
    void stop();
    // Waits at most `milliseconds` for the thread to end; true when it has.
    bool waitStopped(int milliseconds);
    bool isStopping() const { return stopping_; }
    // The station's stop request (copies share the flag), for a signal
    // handler or a watchdog of the stop.
    StopRequest stopRequest() const { return stop_; }

signals:
    // ok: start-up completed. endsProgram: a required workbook is missing or
    // unreadable (its message came through messageShown).
    void startupFinished(bool ok, bool endsProgram);
    void tickFinished(bool completed);
    void pollingChanged(bool enabled);
    // A confirm ended: the operator, and whether the QC error was
    // acknowledged (the audit view opens, polling resumes).
    void loginFinished(QString user, bool acknowledged);
    void qcErrorAcknowledged(bool acknowledged);
    void qcSettingsOpened(gelmira::QcSettings settings);
    // Empty when the targets were saved; else the cells at fault.
    void qcSettingsSaved(std::vector<gelmira::QcSettingsCell> invalid, bool completed);
    void commandFinished(QString name, bool completed);
    // After each tick: how many results wait, and each failed one with its
    // reason ("<name>: <reason>").
    void queueChanged(int waiting, QStringList failed);
    void stopped();

public:
    // Runs `work` on the station's thread, between ticks; for screens that
    // bring their own error boundary and answer (the audit view). Dropped
    // after stop().
    void onStation(std::function<void(Station&)> work);

private:
    void reportQueue(Station& station);
    // Emits a signal on this object's thread, after what was posted before.
    void later(std::function<void()> emission);

    StationSignals signals_;
    QThread thread_;
    Station* station_;                // lives on thread_; deleted there when it stops
    CommandServer* server_ = nullptr; // the station's child, used on thread_ only
    StopRequest stop_;
    bool stopping_ = false;
};

} // namespace gelmira

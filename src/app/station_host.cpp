/*
 * Runs the station on its own thread and speaks to it only through queued calls. The constructor
 * points the station's observer at the host's signal object, shares the stop flag and moves the
 * station to `thread_`. Each command goes through onStation, which queues a lambda to run on that
 * thread between ticks. Its answer comes back through later, which queues the signal back on the
 * host's thread. stop() sets the shared flag, then queues the station's deletion and the thread's
 * quit, and the destructor waits for both.
 */
#include "app/station_host.h"

#include "app/qc_commands.h"
#include "app/result_queue.h"
#include "platform/text.h"

#include <QStringList>

namespace gelmira {

StationHost::StationHost(std::filesystem::path home, std::filesystem::path executable,
                         QObject* parent)
    : QObject(parent), station_(new Station(std::move(home), std::move(executable))) {
    // Queued signals carry these types across threads, so they must be registered before any
    // emission.
    qRegisterMetaType<QcSettings>();
    qRegisterMetaType<std::vector<QcSettingsCell>>();
    station_->setObserver(&signals_);
    // The flag is set directly rather than by a queued command, because a running tick must see it
    // before it ends.
    stop_ = station_->state().stop; // shares the flag; set from this thread
    connect(station_, &Station::tickFinished, this, &StationHost::tickFinished);
    // After each tick, on the station's thread: what waits and what failed.
    connect(
        station_, &Station::tickFinished, station_, [this](bool) { reportQueue(*station_); },
        Qt::DirectConnection);
    thread_.setObjectName("station");
    // The station was created without a parent so that it can move, and its timers, as children,
    // move with it.
    station_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, this, &StationHost::stopped);
    thread_.start();
}

StationHost::~StationHost() {
    stop();
    // No time limit: this blocks until the queued deletion has run and the thread's loop has quit.
    thread_.wait();
}

void StationHost::later(std::function<void()> emission) {
    QMetaObject::invokeMethod(this, std::move(emission), Qt::QueuedConnection);
}

void StationHost::onStation(std::function<void(Station&)> work) {
    // Once stop() has posted the deletion, a later lambda would run on a deleted station, so it is
    // dropped.
    if (stopping_)
        return;
    QMetaObject::invokeMethod(
        station_, [station = station_, work = std::move(work)] { work(*station); },
        Qt::QueuedConnection);
}

void StationHost::reportQueue(Station& station) {
    const ResultQueue queue = listResultQueue(station.state().settings);
    QStringList failed;
    for (const QueuedResult& result : queue.failed)
        failed << decodeText(result.name) + QStringLiteral(": ") + decodeText(result.reason);
    const int waiting = int(queue.waiting.size());
    // The count and list are captured as copies, so the emission on the host's thread reads no
    // station state.
    later([=, this] { emit queueChanged(waiting, failed); });
}

void StationHost::setLogoutPeriod(int milliseconds) {
    onStation([milliseconds](Station& s) { s.setLogoutPeriod(milliseconds); });
}

void StationHost::start() {
    onStation([this](Station& s) {
        const bool ok = s.startUp();
        // The logout timer starts even when start-up failed.
        s.startLogoutTimer();
        // Only a failed start-up can end the program.
        const bool ends = !ok && s.startupEndsProgram();
        later([=, this] { emit startupFinished(ok, ends); });
    });
}

void StationHost::startPolling() {
    onStation([this](Station& s) {
        s.startPolling();
        later([=, this] { emit pollingChanged(true); });
    });
}

void StationHost::stopPolling() {
    onStation([this](Station& s) {
        s.stopPolling();
        later([=, this] { emit pollingChanged(false); });
    });
}

void StationHost::pause() {
    onStation([this](Station& s) {
        s.pause();
        // Read after the toggle, so the signal gives the state that pause() left.
        const bool polling = s.pollingEnabled();
        later([=, this] { emit pollingChanged(polling); });
    });
}

void StationHost::login(const QString& name, const QString& password) {
    onStation([this, login = name.toStdString(), typed = password.toStdString()](Station& s) {
        bool acknowledged = false;
        const std::string user = s.login(login, typed, &acknowledged);
        const bool polling = s.pollingEnabled();
        later([=, this] {
            emit pollingChanged(polling);
            emit loginFinished(decodeText(user), acknowledged);
        });
    });
}

void StationHost::acknowledgeQcError() {
    onStation([this](Station& s) {
        const bool acknowledged = s.acknowledgeQcError();
        const bool polling = s.pollingEnabled();
        later([=, this] {
            emit pollingChanged(polling);
            emit qcErrorAcknowledged(acknowledged);
        });
    });
}

void StationHost::openQcSettings() {
    onStation([this](Station& s) {
        QcSettings settings;
        // A failure sends no signal here; its message reached the operator through the station's
        // report.
        if (s.runOnState([&](StationState& state) { settings = gelmira::openQcSettings(state); }) ==
            Station::Outcome::Completed)
            later([=, this] { emit qcSettingsOpened(settings); });
    });
}

void StationHost::saveQcSettings(const QcSettings& settings) {
    onStation([this, settings](Station& s) {
        std::vector<QcSettingsCell> invalid;
        const bool completed = s.runOnState([&](StationState& state) {
            invalid = gelmira::saveQcSettings(state, settings);
        }) == Station::Outcome::Completed;
        later([=, this] { emit qcSettingsSaved(invalid, completed); });
    });
}

void StationHost::run(const QString& name, std::function<void(StationState&)> command) {
    onStation([this, name, command = std::move(command)](Station& s) {
        const bool completed = s.runOnState(command) == Station::Outcome::Completed;
        later([=, this] { emit commandFinished(name, completed); });
    });
}

void StationHost::serveCommands(std::function<CommandServer::Runner(Station&)> runnerFor) {
    onStation([this, runnerFor = std::move(runnerFor)](Station& s) {
        // Created on the station's thread as the station's child, so the station's deletion also
        // destroys the server.
        server_ = new CommandServer(s, runnerFor(s), &s);
        try {
            server_->listen();
        } catch (const std::exception& e) {
            s.runOnState([&e](StationState& state) { state.report(e.what()); });
        }
    });
}

void StationHost::stop() {
    if (stopping_)
        return;
    stop_.request();
    onStation([this](Station& s) {
        if (server_)
            server_->close();
        s.stopPolling();
        // This runs only after the running tick and every earlier command, since it was queued
        // behind them.
        delete &s;
        QThread::currentThread()->quit();
    });
    // Set after posting, or onStation would drop the shutdown lambda itself.
    stopping_ = true;
}

bool StationHost::waitStopped(int milliseconds) {
    return thread_.wait(QDeadlineTimer(milliseconds));
}

} // namespace gelmira

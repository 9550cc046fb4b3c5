#include "app/station_host.h"

#include "app/qc_commands.h"
#include "platform/text.h"

namespace gelmira {

StationHost::StationHost(std::filesystem::path home, std::filesystem::path executable,
                         QObject* parent)
    : QObject(parent), station_(new Station(std::move(home), std::move(executable))) {
    qRegisterMetaType<QcSettings>();
    qRegisterMetaType<std::vector<QcSettingsCell>>();
    station_->setObserver(&signals_);
    stop_ = station_->state().stop; // shares the flag; set from this thread
    connect(station_, &Station::tickFinished, this, &StationHost::tickFinished);
    thread_.setObjectName("station");
    station_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, this, &StationHost::stopped);
    thread_.start();
}

StationHost::~StationHost() {
    stop();
    thread_.wait();
}

void StationHost::onStation(std::function<void(Station&)> work) {
    if (stopping_)
        return;
    QMetaObject::invokeMethod(
        station_, [station = station_, work = std::move(work)] { work(*station); },
        Qt::QueuedConnection);
}

void StationHost::setLogoutPeriod(int milliseconds) {
    onStation([milliseconds](Station& s) { s.setLogoutPeriod(milliseconds); });
}

void StationHost::start() {
    onStation([this](Station& s) {
        const bool ok = s.startUp();
        s.startLogoutTimer();
        emit startupFinished(ok, !ok && s.startupEndsProgram());
    });
}

void StationHost::startPolling() {
    onStation([this](Station& s) {
        s.startPolling();
        emit pollingChanged(true);
    });
}

void StationHost::stopPolling() {
    onStation([this](Station& s) {
        s.stopPolling();
        emit pollingChanged(false);
    });
}

void StationHost::pause() {
    onStation([this](Station& s) {
        s.pause();
        emit pollingChanged(s.pollingEnabled());
    });
}

void StationHost::login(const QString& name, const QString& password) {
    onStation([this, login = name.toStdString(), typed = password.toStdString()](Station& s) {
        bool acknowledged = false;
        const std::string user = s.login(login, typed, &acknowledged);
        emit pollingChanged(s.pollingEnabled());
        emit loginFinished(decodeText(user), acknowledged);
    });
}

void StationHost::acknowledgeQcError() {
    onStation([this](Station& s) {
        const bool acknowledged = s.acknowledgeQcError();
        emit pollingChanged(s.pollingEnabled());
        emit qcErrorAcknowledged(acknowledged);
    });
}

void StationHost::openQcSettings() {
    onStation([this](Station& s) {
        QcSettings settings;
        if (s.runCommand([&](StationState& state) { settings = gelmira::openQcSettings(state); }) ==
            Station::Outcome::Completed)
            emit qcSettingsOpened(settings);
    });
}

void StationHost::saveQcSettings(const QcSettings& settings) {
    onStation([this, settings](Station& s) {
        std::vector<QcSettingsCell> invalid;
        const bool completed = s.runCommand([&](StationState& state) {
            invalid = gelmira::saveQcSettings(state, settings);
        }) == Station::Outcome::Completed;
        emit qcSettingsSaved(invalid, completed);
    });
}

void StationHost::run(const QString& name, std::function<void(StationState&)> command) {
    onStation([this, name, command = std::move(command)](Station& s) {
        emit commandFinished(name, s.runCommand(command) == Station::Outcome::Completed);
    });
}

void StationHost::stop() {
    if (stopping_)
        return;
    stop_.request();
    onStation([](Station& s) {
        s.stopPolling();
        delete &s;
        QThread::currentThread()->quit();
    });
    stopping_ = true;
}

bool StationHost::waitStopped(int milliseconds) {
    return thread_.wait(QDeadlineTimer(milliseconds));
}

} // namespace gelmira

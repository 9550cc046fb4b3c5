#include "app/station.h"

#include "app/folder_lamps.h"
#include "app/pipeline.h"
#include "app/settings_reader.h"
#include "app/startup.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/housekeeping.h"
#include "platform/text.h"

#include <QTimer>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Clears the busy flag and switches the intake lamp off however a tick ends.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyGuard() { busy_ = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& busy_;
};

class IntakeLamp {
public:
    explicit IntakeLamp(StationObserver* observer) : observer_(observer) {
        if (observer_)
            observer_->intakeLampChanged(true);
    }
    ~IntakeLamp() {
        if (observer_)
            observer_->intakeLampChanged(false);
    }
    IntakeLamp(const IntakeLamp&) = delete;
    IntakeLamp& operator=(const IntakeLamp&) = delete;

private:
    StationObserver* observer_;
};

} // namespace

Station::Station(fs::path home, fs::path executable, QObject* parent)
    : QObject(parent), executable_(std::move(executable)), timer_(new QTimer(this)) {
    state_.settings.home = std::move(home);
    timer_->setInterval(period_);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
}

Station::~Station() = default;

bool Station::startUp() {
    startupEndsProgram_ = false;
    return runCommand([this](StationState& s) {
               try {
                   runStartup(s);
               } catch (const StartupError&) {
                   startupEndsProgram_ = true;
                   throw;
               }
           }) == Outcome::Completed;
}

Station::Outcome Station::runCommand(const std::function<void(StationState&)>& command) {
    if (busy_)
        return Outcome::Skipped;
    BusyGuard guard(busy_);
    try {
        command(state_);
        return Outcome::Completed;
    } catch (const StartupError& e) {
        lastError_ = e.what();
        for (const auto& message : e.messages())
            state_.report(message);
    } catch (const std::exception& e) {
        reportFailure(e.what());
    } catch (...) {
        reportFailure("Unexpected error");
    }
    return Outcome::Failed;
}

Station::Outcome Station::tick() {
    // A tick never starts while another tick or a command is running.
    if (busy_)
        return Outcome::Skipped;
    Outcome outcome = runCommand([this](StationState&) { runTick(); });
    emit tickFinished(outcome == Outcome::Completed);
    return outcome;
}

void Station::runTick() {
    Settings& s = state_.settings;
    StationObserver* observer = state_.observer;
    // Asked to stop: no new tick starts, and a tick stops after the result it
    // is handling (the intake looks between results); the rest waits for the
    // next start.
    if (state_.stop.requested())
        return;

    readSettings(s);
    setFolderLampHints(state_);
    updateFolderLamps(state_);

    std::string exeName = executable_.filename().string();
    if (!exeName.empty() && exeName[0] >= '1' && exeName[0] <= '4')
        state_.applinumber = exeName[0] - '0';

    std::string icon =
        std::to_string(state_.applinumber) + (allFolderLampsOn(state_) ? "v.ico" : "r.ico");
    if (fileExists(s.homeFile(icon)) && observer)
        observer->iconChanged(s.homeFile(icon));

    deleteFilesOlderThan(s.destFolder(), 7);
    deleteFilesOlderThan(s.dest2Folder(), 7);
    if (!s.keepimagepath.empty() && s.keepimagedays != "0") {
        int days = 0;
        try {
            days = toInt(s.keepimagedays);
        } catch (const ConversionError& e) {
            throw ConversionError(std::string(e.what()) + " (config.ini, key keepimagedays)");
        }
        // An age of no days (written "00", say) or a negative one would purge
        // every picture: only a positive age purges.
        if (days > 0)
            deleteFilesOlderThan(s.folder(s.keepimagepath), days);
    }

    for (const char* log : kRotatedLogs)
        rotateFileIfTooBig(s.homeFile(log), kLogRotationBytes, kLogArchiveCount);

    {
        IntakeLamp lamp(observer);
        intake_.run(state_);
        if (state_.stop.requested())
            return;
        if (!s.Dest_Valorigen.empty())
            exportScreens(state_);
    }

    setPeriod(s.Cycle);
    if (observer)
        observer->pauseTextChanged("");
}

void Station::reportFailure(const std::string& message) {
    lastError_ = message;
    state_.report(message);
}

bool Station::timerActive() const {
    return timer_->isActive();
}

void Station::applyTimer() {
    if (timerEnabled_ && period_ > 0) {
        if (!timer_->isActive())
            timer_->start(period_);
    } else {
        timer_->stop();
    }
}

void Station::setPeriod(int milliseconds) {
    milliseconds = std::max(milliseconds, 0);
    if (milliseconds == period_)
        return;
    // A new period restarts the countdown from now; zero stops the timer.
    period_ = milliseconds;
    timer_->stop();
    applyTimer();
}

void Station::startPolling() {
    timerEnabled_ = true;
    applyTimer();
}

void Station::stopPolling() {
    timerEnabled_ = false;
    applyTimer();
}

void Station::pause() {
    if (timerEnabled_) {
        stopPolling();
        if (state_.observer)
            state_.observer->pauseTextChanged("PAUSE");
    } else {
        startPolling();
        if (state_.observer)
            state_.observer->pauseTextChanged("Started");
    }
}

} // namespace gelmira

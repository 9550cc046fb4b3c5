#include "app/station.h"

#include "app/folder_lamps.h"
#include "app/operator_login.h"
#include "app/pipeline.h"
#include "app/qc_commands.h"
#include "app/result_queue.h"
#include "app/settings_reader.h"
#include "app/startup.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/housekeeping.h"
#include "platform/log_file.h"
#include "platform/text.h"

#include <QTimer>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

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

// The type of an exception as the compiler names it, readable where it can be.
std::string typeName(const std::type_info* type) {
    if (!type)
        return "unknown type";
#if defined(__GNUG__)
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && readable)
        return readable.get();
#endif
    return type->name();
}

// An exception no step expected: its type and text, so the cause is not lost.
std::string describeUnexpected() {
    const std::type_info* type = nullptr;
#if defined(__GNUG__)
    type = abi::__cxa_current_exception_type();
#endif
    std::string text;
    try {
        throw;
    } catch (const std::exception& e) {
        text = e.what();
    } catch (const std::string& s) {
        text = s;
    } catch (const char* s) {
        text = s ? s : "";
    } catch (...) {
    }
    std::string message = "Unexpected error (" + typeName(type) + ")";
    if (!text.empty())
        message += ": " + text;
    return message;
}

} // namespace

Station::Station(fs::path home, fs::path executable, QObject* parent)
    : QObject(parent), executable_(std::move(executable)), timer_(new QTimer(this)),
      logoutTimer_(new QTimer(this)) {
    state_.settings.home = std::move(home);
    timer_->setInterval(period_);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    logoutTimer_->setInterval(kLogoutPeriod);
    connect(logoutTimer_, &QTimer::timeout, this, [this] { logoffNow(); });
}

Station::~Station() = default;

bool Station::startUp() {
    startupEndsProgram_ = false;
    const bool started = runOnState([this](StationState& s) {
                             try {
                                 runStartup(s);
                             } catch (const StartupError&) {
                                 startupEndsProgram_ = true;
                                 throw;
                             }
                         }) == Outcome::Completed;
    if (state_.observer)
        state_.observer->settingsChanged(state_.settings);
    return started;
}

void Station::setLogoutPeriod(int milliseconds) {
    logoutTimer_->setInterval(milliseconds);
}

void Station::startLogoutTimer() {
    logoutTimer_->start();
}

void Station::logoffNow() {
    logoutTimer_->stop();
    runOnState([](StationState& s) { logoff(s); });
}

std::string Station::login(const std::string& name, const std::string& password,
                           bool* acknowledged) {
    if (acknowledged)
        *acknowledged = false;
    const Outcome outcome = runOnState([&](StationState& s) { confirmLogin(s, name, password); });
    // A running login keeps its countdown: a second confirm does not extend it.
    if (!logoutTimer_->isActive())
        logoutTimer_->start();
    if (outcome == Outcome::Completed) {
        const bool done = acknowledgeQcError();
        if (acknowledged)
            *acknowledged = done;
    }
    return state_.user;
}

bool Station::acknowledgeQcError() {
    bool done = false;
    runOnState([&done](StationState& s) { done = gelmira::acknowledgeQcError(s); });
    if (done)
        startPolling();
    return done;
}

Station::Outcome Station::runOnState(const std::function<void(StationState&)>& command) {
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
    } catch (const GelmiraError& e) {
        reportFailure(e.what());
    } catch (...) {
        // Not one of the program's own errors: its cause goes to the message
        // and to the log, where it can still be read after the message is gone.
        const std::string message = describeUnexpected();
        reportFailure(message);
        try {
            logLine(state_.settings.homeFile("log/log.txt"), timeStampNow() + " " + message);
        } catch (const std::exception&) {
            // The log itself cannot be written; the message has been shown.
        }
    }
    return Outcome::Failed;
}

Station::Outcome Station::tick() {
    // A tick never starts while another tick or a command is running.
    if (busy_)
        return Outcome::Skipped;
    Outcome outcome = runOnState([this](StationState&) { runTick(); });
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
    if (observer)
        observer->settingsChanged(s);
    setFolderLampHints(state_);
    updateFolderLamps(state_);

    std::string exeName = executable_.filename().string();
    if (!exeName.empty() && exeName[0] >= '1' && exeName[0] <= '4')
        state_.applinumber = exeName[0] - '0';

    std::string icon =
        std::to_string(state_.applinumber) + (allFolderLampsOn(state_) ? "v.ico" : "r.ico");
    if (fileExists(s.homeFile(icon)) && observer)
        observer->iconChanged(s.homeFile(icon));

    // The copy of a result that still waits or failed is kept however old.
    const ResultQueue queue = listResultQueue(s);
    const auto queued = [&queue](const fs::path& file) {
        return isCopyOfQueued(queue, file.filename().string());
    };
    const auto now = fs::file_time_type::clock::now();
    deleteFilesOlderThan(s.destFolder(), 7, now, queued);
    deleteFilesOlderThan(s.dest2Folder(), 7, now, queued);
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

    std::vector<std::string> waiting;
    const unsigned qcCassettesBefore = state_.qcCassettesRecorded;
    {
        IntakeLamp lamp(observer);
        waiting = intake_.run(state_);
        // Asked to stop: the result being handled has finished; the rest waits.
        if (state_.stop.requested())
            return;
        if (!s.Dest_Valorigen.empty())
            exportScreens(state_);
    }
    if (state_.qcCassettesRecorded == qcCassettesBefore)
        tidyQcLog(state_);

    setPeriod(s.Cycle);
    if (observer)
        observer->pauseTextChanged("");
    // The other results were handled; those that wait end the tick on an error.
    if (!waiting.empty())
        throw GelmiraError(joinLines(waiting));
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

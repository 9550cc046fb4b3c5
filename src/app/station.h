#pragma once

#include "app/intake.h"
#include "app/station_state.h"

#include <QObject>
#include <filesystem>
#include <functional>
#include <string>

class QTimer;

namespace gelmira {

// The running program: owns all its state and runs the polling tick and every
// command, one at a time, on the thread it lives on (the window moves it to a
// thread of its own; the command-line tool runs it on the main thread). An
// error ends the tick or command that raised it; its message goes to the
// observer and the station carries on.
class Station : public QObject {
    Q_OBJECT

public:
    enum class Outcome { Completed, Failed, Skipped };

    // `home` is the program's folder; `executable` the program file, whose name
    // gives the instance number (a name starting with 1 to 4).
    Station(std::filesystem::path home, std::filesystem::path executable,
            QObject* parent = nullptr);
    ~Station() override;

    StationState& state() { return state_; }
    const StationState& state() const { return state_; }
    void setObserver(StationObserver* observer) { state_.observer = observer; }
    Intake& intake() { return intake_; }

    // Start-up without the window's dialogs. False when it failed; every
    // message has then been reported. After a failure, startupEndsProgram()
    // tells a missing or unreadable workbook (the program ends) from a bad
    // setting (the window stays open without polling).
    bool startUp();
    bool startupEndsProgram() const { return startupEndsProgram_; }

    // Runs a command on the station's state with the same error boundary as a
    // tick. Never runs inside a tick. Commands of other modules go through here:
    //   station.runOnState([](StationState& s) { checkScreeningCells(s); });
    Outcome runOnState(const std::function<void(StationState&)>& command);

    // One polling tick (reading the settings, lamps, icon, purge, log rotation,
    // intake, export hook, next period). Skipped when a tick is running already.
    Q_INVOKABLE Outcome tick();

    // Enables the polling timer. The first tick follows one period later (one
    // second until a tick has set the period to Cycle); a Cycle of 0 stops the
    // timer after the tick that reads it.
    Q_INVOKABLE void startPolling();
    Q_INVOKABLE void stopPolling();
    // The pause command: stops a running timer ("PAUSE") or starts a stopped
    // one ("Started").
    Q_INVOKABLE void pause();

    // The login lasts this long: when the logout timer fires the operator is
    // logged off. It runs from start (startLogoutTimer) and again from each
    // confirm that finds it stopped.
    static constexpr int kLogoutPeriod = 180000; // milliseconds
    void setLogoutPeriod(int milliseconds);
    Q_INVOKABLE void startLogoutTimer();

    // Confirm of the login panel, then the QC error acknowledgement that
    // follows every login: for a known operator the red button is cleared and
    // polling resumes (the window opens the audit view); otherwise the login
    // is asked for again. Returns the operator.
    std::string login(const std::string& name, const std::string& password,
                      bool* acknowledged = nullptr);
    // The red button's command: true when a logged-in operator acknowledged
    // (polling resumes); false when the login was asked for instead.
    bool acknowledgeQcError();

    bool pollingEnabled() const { return timerEnabled_; }
    bool timerActive() const;
    int pollingPeriod() const { return period_; }
    bool isBusy() const { return busy_; }
    const std::string& lastError() const { return lastError_; }

signals:
    void tickFinished(bool completed);

private:
    void runTick();
    void applyTimer();
    void setPeriod(int milliseconds);
    void reportFailure(const std::string& message);
    void logoffNow();

    StationState state_;
    Intake intake_;
    std::filesystem::path executable_;
    QTimer* timer_;
    QTimer* logoutTimer_;
    bool timerEnabled_ = false;
    int period_ = 1000;
    bool busy_ = false;
    bool startupEndsProgram_ = false;
    std::string lastError_;
};

} // namespace gelmira

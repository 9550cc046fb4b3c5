#pragma once

#include "platform/settings.h"
#include "ui/main_window/audit_hook.h"
#include "ui/main_window/idle_watchdog.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>

namespace Ui {
class MainWindow;
}

class QMessageBox;

namespace gelmira {

class Lamp;
class LoginPanel;
class QcSettingsWindow;
class StationHost;

// The desk's small always-open window: lamps, operator, instrument, pause,
// the red button, the login panel and the menus. It shows what the station
// reports and sends the operator's commands to it; it holds no program state
// of its own beyond what is on screen.
//
// The QC audit view and the reports plug in through auditRequested,
// auditCloseRequested, auditClosed, idleTimeChanged and the report signals.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(StationHost& host, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Runs start-up on the station; then the disclaimer (OK starts polling,
    // Cancel ends the program) or, when start-up failed, its message.
    void start();

    // The screens and controls, for the audit view's owner and for tests.
    Ui::MainWindow& form() { return *ui_; }
    LoginPanel& loginPanel();
    QcSettingsWindow& qcSettingsWindow();
    IdleWatchdog& watchdog() { return watchdog_; }
    Lamp& folderLamp(int index);
    // Open message boxes, one per distinct text.
    int openMessageCount() const;

    bool startupFailed() const { return startupFailed_; }
    bool pollingEnabled() const { return pollingEnabled_; }

public slots:
    // The login panel (menu "Login", a failed login, the red button without
    // an operator): polling stops, the watchdog runs.
    void showLogin();
    // The audit view closed itself ("Close"): polling resumes, the watchdog stops.
    void auditClosed();
    // Stops without asking (SIGINT, SIGTERM): the window says it is stopping,
    // the result being handled finishes, then endRequested.
    void stopWithoutAsking();
    // Results waiting and failed (with their reasons) shown on the window.
    void showQueue(int waiting, const QStringList& failedWithReasons);

signals:
    void auditRequested(gelmira::AuditOpening reason);
    // The idle watchdog fired: the audit view hides.
    void auditCloseRequested();
    void idleTimeChanged(int milliseconds, int timeout);
    void monthlyReportRequested();
    void expiredLotReportRequested();
    // The program should end now (start-up failure, disclaimer cancelled, or
    // the station has stopped after a confirmed close).
    void endRequested(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectStation();
    void connectMenus();
    void applySettings(const Settings& settings);
    void startupFinished(bool ok, bool endsProgram);
    void showDisclaimer();
    void showMessage(const QString& text);
    void endWhenMessagesClosed(int exitCode);
    void openAudit();
    void closeOperatorViews();
    void loginFinished(const QString& user, bool acknowledged);
    void beginStopping();
    void showFailedResults();

    std::unique_ptr<Ui::MainWindow> ui_;
    StationHost& host_;
    IdleWatchdog watchdog_;
    QcSettingsWindow* qcSettings_ = nullptr;
    std::array<Lamp*, 6> folderLamps_{};
    QHash<QString, QPointer<QMessageBox>> openMessages_;
    QPointer<QMessageBox> closeConfirmation_;
    QString language_ = QStringLiteral("fr");
    QStringList failedResults_;
    bool startupFailed_ = false;
    bool pollingEnabled_ = false;
    bool endPending_ = false;
    int endExitCode_ = 0;
    bool stopping_ = false;
    bool mayClose_ = false;
    QTimer stopDeadline_;
};

} // namespace gelmira

/*
 * Runs the desk's main window as a thin front over the station host. connectStation maps the
 * host's report signals onto lamps, labels and message boxes, and connectMenus turns menu actions
 * into host commands or outward signals. The operator screens share one idle watchdog: login and
 * audit openings stop polling and start it, while expiry or the audit's own close stops it and
 * resumes polling unless start-up failed or the program is stopping. Closing is gated by
 * mayClose_: a confirmed close starts stopping, and the window closes when the host reports
 * stopped or the deadline fires, whichever comes first.
 */
#include "ui/main_window/main_window.h"

#include "app/qc_commands.h"
#include "app/station_host.h"
#include "ui/login/login_panel.h"
#include "ui/main_window/desk_texts.h"
#include "ui/qc_settings/qc_settings_window.h"
#include "ui/widgets/lamp.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMessageBox>
#include <QMetaMethod>
#include <QStatusBar>

namespace gelmira {

namespace {

// Stopping lets the result being handled finish, but never longer than this.
constexpr int kStopDeadline = 30000;

// Every box takes its title from the parent window, can be found by its object name and deletes
// itself once closed.
QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& name,
                     const QString& text, QMessageBox::StandardButtons buttons) {
    auto* box = new QMessageBox(icon, parent->windowTitle(), text, buttons, parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

} // namespace

MainWindow::MainWindow(StationHost& host, QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MainWindow>()), host_(host) {
    ui_->setupUi(this);
    // A small window of fixed size with close and minimise buttons only; it
    // grows while the login panel shows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(versionCaption());
    // language_ starts as fr, so the French close request shows until settings arrive through
    // applySettings.
    ui_->requestLabel->setText(closeRequestText(language_));
    // The order must match the FolderLamp values, which index this array directly.
    folderLamps_ = {ui_->sourceLamp,    ui_->destLamp,   ui_->imagesSourceLamp,
                    ui_->imageDestLamp, ui_->qcDestLamp, ui_->qcReportDestLamp};
    qcSettings_ = new QcSettingsWindow(host_, this);
    stopDeadline_.setSingleShot(true);
    stopDeadline_.setInterval(kStopDeadline);
    // The deadline ends the program even if the host never reports stopped.
    connect(&stopDeadline_, &QTimer::timeout, this, [this] {
        mayClose_ = true;
        close();
        emit endRequested(0);
    });
    connectStation();
    connectMenus();
}

MainWindow::~MainWindow() = default;

LoginPanel& MainWindow::loginPanel() {
    return *ui_->loginPanel;
}
QcSettingsWindow& MainWindow::qcSettingsWindow() {
    return *qcSettings_;
}
Lamp& MainWindow::folderLamp(int index) {
    // at throws std::out_of_range for an index outside 0 to 5.
    return *folderLamps_.at(size_t(index));
}

int MainWindow::openMessageCount() const {
    // Entries whose box was already deleted hold a null pointer and are not counted.
    int count = 0;
    for (const auto& box : openMessages_)
        count += box ? 1 : 0;
    return count;
}

void MainWindow::start() {
    host_.start();
}

void MainWindow::connectStation() {
    StationSignals& s = host_.reports();
    connect(&s, &StationSignals::folderLamp, this,
            [this](FolderLamp which, const LampState& lamp, const QString& hint) {
                Lamp* shown = folderLamps_.at(size_t(which));
                shown->setState(lamp.enabled, lamp.on);
                shown->setToolTip(hint);
            });
    connect(&s, &StationSignals::intakeLamp, ui_->intakeLamp, &Lamp::setOn);
    connect(&s, &StationSignals::interpretationLamp, ui_->interpretationLamp, &Lamp::setOn);
    connect(&s, &StationSignals::instrumentLabel, this, [this](const QString& text, bool visible) {
        ui_->instrumentLabel->setText(text);
        ui_->instrumentLabel->setVisible(visible);
    });
    connect(&s, &StationSignals::icon, this, [this](const QString& file) {
        const QIcon icon(file);
        // A file that yields no icon leaves the current icon in place.
        if (icon.isNull())
            return;
        QApplication::setWindowIcon(icon);
        setWindowIcon(icon);
    });
    connect(&s, &StationSignals::pauseText, ui_->pauseLabel, &QLabel::setText);
    connect(&s, &StationSignals::messageShown, this, &MainWindow::showMessage);
    connect(&s, &StationSignals::qcErrorButton, ui_->qcErrorButton, &QWidget::setVisible);
    connect(&s, &StationSignals::loginAsked, this, &MainWindow::showLogin);
    connect(&s, &StationSignals::user, this, [this](const QString& name) {
        ui_->userLabel->setText(QStringLiteral("User: ") + name);
    });
    connect(&s, &StationSignals::settings, this, &MainWindow::applySettings);

    connect(&host_, &StationHost::startupFinished, this, &MainWindow::startupFinished);
    connect(&host_, &StationHost::pollingChanged, this,
            [this](bool enabled) { pollingEnabled_ = enabled; });
    connect(&host_, &StationHost::loginFinished, this, &MainWindow::loginFinished);
    connect(&host_, &StationHost::queueChanged, this, &MainWindow::showQueue);
    connect(&host_, &StationHost::qcErrorAcknowledged, this, [this](bool acknowledged) {
        // Without an operator the station asked for the login instead.
        if (acknowledged) {
            watchdog_.start();
            emit auditRequested(AuditOpening::QcError);
        }
    });
    connect(&host_, &StationHost::commandFinished, this, [this](const QString& name, bool ok) {
        // The status line shows the command's name with done or failed for 10 s.
        statusBar()->showMessage(name + (ok ? tr(": done") : tr(": failed")), 10000);
    });
    connect(&host_, &StationHost::stopped, this, [this] {
        // A stop that this window did not start itself is ignored.
        if (!stopping_)
            return;
        stopDeadline_.stop();
        // Set before close so that closeEvent accepts instead of asking again.
        mayClose_ = true;
        close();
        emit endRequested(0);
    });

    connect(&watchdog_, &IdleWatchdog::expired, this, &MainWindow::closeOperatorViews);
    connect(&watchdog_, &IdleWatchdog::idleTimeChanged, this, &MainWindow::idleTimeChanged);
    connect(ui_->loginPanel, &LoginPanel::confirmed, this,
            [this](const QString& login, const QString& password) {
                // Hidden before logging in; loginFinished shows it again when the login is
                // refused.
                ui_->loginPanel->hide();
                host_.login(login, password);
            });
    connect(ui_->qcErrorButton, &QPushButton::clicked, this,
            [this] { host_.acknowledgeQcError(); });
    connect(ui_->pauseButton, &QPushButton::clicked, this, [this] { host_.pause(); });
    connect(ui_->failedButton, &QPushButton::clicked, this, &MainWindow::showFailedResults);
}

void MainWindow::connectMenus() {
    connect(ui_->auditAction, &QAction::triggered, this, &MainWindow::openAudit);
    connect(ui_->setQcAction, &QAction::triggered, qcSettings_, &QcSettingsWindow::reload);
    connect(ui_->screeningCheckAction, &QAction::triggered, this, [this] {
        host_.run(ui_->screeningCheckAction->text(),
                  [](StationState& state) { checkScreeningCells(state); });
    });
    connect(ui_->archiveOldAction, &QAction::triggered, this, [this] {
        host_.run(ui_->archiveOldAction->text(), [](StationState& state) { archiveOld(state); });
    });
    // Each report entry emits its signal only when something is connected to it; otherwise the
    // operator gets a message saying the report is unavailable.
    auto report = [this](QAction* action, void (MainWindow::*signal)()) {
        connect(action, &QAction::triggered, this, [this, action, signal] {
            if (isSignalConnected(QMetaMethod::fromSignal(signal)))
                emit(this->*signal)();
            else
                showMessage(action->text() + tr(" is not available in this version"));
        });
    };
    report(ui_->monthlyReportAction, &MainWindow::monthlyReportRequested);
    report(ui_->expiredLotReportAction, &MainWindow::expiredLotReportRequested);
    connect(ui_->loginAction, &QAction::triggered, this, &MainWindow::showLogin);
    connect(ui_->flagsAction, &QAction::triggered, this, [this] { showMessage(flagsHelpText()); });
    connect(ui_->aboutAction, &QAction::triggered, this, [this] { showMessage(versionCaption()); });
}

void MainWindow::applySettings(const Settings& settings) {
    language_ = QString::fromStdString(settings.Language);
    ui_->requestLabel->setText(closeRequestText(language_));
    // The Timeout setting reaches the watchdog as milliseconds.
    watchdog_.setTimeout(settings.Timeout);
}

void MainWindow::startupFinished(bool ok, bool endsProgram) {
    if (ok) {
        showDisclaimer();
        return;
    }
    // startupFailed_ later keeps polling from resuming when the operator screens close.
    startupFailed_ = true;
    // A missing workbook ends the program once its message is read; a bad
    // setting leaves the window open, without polling, to show what is wrong.
    if (endsProgram)
        endWhenMessagesClosed(1);
}

void MainWindow::showDisclaimer() {
    QMessageBox* box = makeBox(this, QMessageBox::Warning, QStringLiteral("disclaimer"),
                               disclaimerText(language_), QMessageBox::Ok | QMessageBox::Cancel);
    // Any answer other than OK, including Cancel, ends the program with exit code 0 without
    // starting polling.
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (box->clickedButton() == box->button(QMessageBox::Ok)) {
            host_.startPolling();
        } else {
            mayClose_ = true;
            // mayClose_ lets the later close go through without the confirmation box.
            emit endRequested(0);
        }
    });
    box->open();
}

// value gives a null pointer both for an unknown text and for a box already deleted, so either
// case opens a new box.
void MainWindow::showMessage(const QString& text) {
    // During an outage every tick meets the same error: one box per
    // distinct message until the operator closes it.
    if (openMessages_.value(text))
        return;
    QMessageBox* box = makeBox(this, QMessageBox::Warning, QStringLiteral("stationMessage"), text,
                               QMessageBox::Ok);
    // Non-modal, so the window stays usable while station messages pile up.
    box->setWindowModality(Qt::NonModal);
    openMessages_.insert(text, box);
    // Once a start-up failure has requested the end, closing the last open message ends the
    // program with the stored exit code.
    connect(box, &QMessageBox::finished, this, [this, text] {
        openMessages_.remove(text);
        if (endPending_ && openMessageCount() == 0)
            emit endRequested(endExitCode_);
    });
    box->show();
}

void MainWindow::endWhenMessagesClosed(int exitCode) {
    endPending_ = true;
    endExitCode_ = exitCode;
    mayClose_ = true;
    // With no message open the end comes at once; otherwise the last box to close triggers it.
    if (openMessageCount() == 0)
        emit endRequested(exitCode);
}

void MainWindow::showLogin() {
    // No login once stopping has begun.
    if (stopping_)
        return;
    // Polling stays off while the panel shows; it resumes when the watchdog expires or the audit
    // view closes.
    host_.stopPolling();
    ui_->loginPanel->present();
    watchdog_.start();
}

void MainWindow::loginFinished(const QString&, bool acknowledged) {
    // An accepted login opens the audit view in login mode; a refused one brings the panel back,
    // since confirming hid it.
    if (acknowledged) {
        watchdog_.start();
        emit auditRequested(AuditOpening::Login);
    } else if (ui_->loginPanel->isHidden()) {
        showLogin();
    }
}

void MainWindow::openAudit() {
    host_.stopPolling();
    watchdog_.start();
    // The request is emitted regardless; the status line only tells the operator that nothing will
    // answer it, and polling stays off until the watchdog expires.
    if (!isSignalConnected(QMetaMethod::fromSignal(&MainWindow::auditRequested)))
        statusBar()->showMessage(tr("The QC audit view is not available in this version"), 10000);
    emit auditRequested(AuditOpening::Menu);
}

void MainWindow::closeOperatorViews() {
    // Harmless when only the login panel shows: hide what is shown, resume polling.
    ui_->loginPanel->hide();
    emit auditCloseRequested();
    watchdog_.stop();
    // Polling resumes only after a successful start-up and only while the program is not stopping.
    if (!startupFailed_ && !stopping_)
        host_.startPolling();
}

void MainWindow::auditClosed() {
    watchdog_.stop();
    if (!startupFailed_ && !stopping_)
        host_.startPolling();
}

void MainWindow::showQueue(int waiting, const QStringList& failedWithReasons) {
    // Kept for the Failed button, which lists these reasons one per line.
    failedResults_ = failedWithReasons;
    ui_->queueLabel->setText(
        tr("Waiting: %1   Failed: %2").arg(waiting).arg(failedWithReasons.size()));
    ui_->failedButton->setVisible(!failedWithReasons.isEmpty());
}

void MainWindow::showFailedResults() {
    // This box is not tracked in openMessages_, so repeated clicks open repeated boxes.
    QMessageBox* box = makeBox(this, QMessageBox::Information, QStringLiteral("failedResults"),
                               failedResults_.join(QLatin1Char('\n')), QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // mayClose_ is set only on the end paths, after which every close is accepted.
    if (mayClose_) {
        event->accept();
        return;
    }
    event->ignore();
    // While stopping, or while a confirmation is already visible, further close attempts are
    // ignored.
    if (stopping_ || (closeConfirmation_ && closeConfirmation_->isVisible()))
        return;
    QMessageBox* box = closeConfirmation_ =
        makeBox(this, QMessageBox::Question, QStringLiteral("closeConfirmation"),
                kCloseConfirmation, QMessageBox::Yes | QMessageBox::No);
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Yes starts stopping; the window stays open until the host reports stopped or the
        // deadline fires.
        if (box->clickedButton() == box->button(QMessageBox::Yes))
            beginStopping();
    });
    box->open();
}

void MainWindow::stopWithoutAsking() {
    // An open confirmation is closed without a Yes, so its handler does nothing.
    if (closeConfirmation_)
        closeConfirmation_->close();
    beginStopping();
}

void MainWindow::beginStopping() {
    // Repeated calls after the first do nothing.
    if (stopping_)
        return;
    stopping_ = true;
    watchdog_.stop();
    menuBar()->setEnabled(false);
    ui_->loginPanel->hide();
    ui_->stoppingLabel->setText(tr("Stopping: the result being handled is finished first…"));
    ui_->stoppingLabel->show();
    // The deadline is armed before the host is asked to stop, so the window ends within 30 s even
    // if the host never reports stopped.
    stopDeadline_.start();
    host_.stop();
}

} // namespace gelmira

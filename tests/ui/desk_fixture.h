#pragma once

// A program folder in a temporary directory and the desk on it: a real
// station on its thread behind StationHost, the real main window.

#include "app/station_host.h"
#include "platform/xls.h"
#include "support/test_support.h"
#include "ui/audit/audit_view.h"
#include "ui/audit/desk_audit.h"
#include "ui/login/login_panel.h"
#include "ui/main_window/main_window.h"
#include "ui_main_window.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace gelmira::test {

class Desk {
public:
    TempDir dir;
    fs::path home = dir / "home";
    fs::path source = dir / "export";
    std::unique_ptr<StationHost> host;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<AuditView> audit; // plugged in as the desk program does

    // `config` goes into config.ini after the Source line.
    explicit Desk(const std::string& config = "") {
        fs::create_directories(home);
        fs::create_directories(source);
        writeXls(home / "QC_Target.xls", TextTable{});
        setConfig(config);
    }

    void setConfig(const std::string& extra) {
        writeFile(home / "config.ini", "[Main]\nSource=" + source.string() + "\n" + extra);
    }

    // config.ini lines naming the photograph, picture and QC picture folders,
    // each made beside home: with the export folder, five lamps go on.
    std::string pictureFolders() const {
        std::string lines;
        for (const char* key : {"Images_Source", "ImageDest", "QCDest"}) {
            fs::create_directories(dir / key);
            lines += std::string(key) + "=" + (dir / key).string() + "\n";
        }
        return lines;
    }

    // Builds the station and the window; `logoutPeriod` shortens the login.
    void open(int logoutPeriod = 0) {
        host = std::make_unique<StationHost>(home, home / "gelmira");
        if (logoutPeriod > 0)
            host->setLogoutPeriod(logoutPeriod);
        window = std::make_unique<MainWindow>(*host);
        audit = std::make_unique<AuditView>(stationRunner(*host));
        plugAuditIntoDesk(*window, *host, *audit);
        window->show();
    }

    // Opens (unless open() was called), starts, and waits for start-up to finish. Returns its
    // outcome.
    QList<QVariant> start(int logoutPeriod = 0) {
        if (!host)
            open(logoutPeriod);
        QSignalSpy finished(host.get(), &StationHost::startupFinished);
        window->start();
        if (!finished.wait(20000))
            return {};
        return finished.takeFirst();
    }

    // Starts and accepts the disclaimer; polling runs afterwards.
    bool startPolling(int logoutPeriod = 0) {
        const QList<QVariant> outcome = start(logoutPeriod);
        if (outcome.isEmpty() || !outcome[0].toBool())
            return false;
        QSignalSpy polling(host.get(), &StationHost::pollingChanged);
        if (!answer("disclaimer", QMessageBox::Ok))
            return false;
        return polling.wait(20000) && polling.last()[0].toBool();
    }

    // The visible message box of that object name (waits for it).
    QMessageBox* box(const QString& name, int timeout = 20000) const {
        QMessageBox* found = nullptr;
        // A box that never shows is answered by the null pointer the caller checks.
        static_cast<void>(
            QTest::qWaitFor([&] { return (found = visibleBox(name)) != nullptr; }, timeout));
        return found;
    }

    QMessageBox* visibleBox(const QString& name) const {
        for (QMessageBox* b : window->findChildren<QMessageBox*>(name))
            if (b->isVisible())
                return b;
        return nullptr;
    }

    bool answer(const QString& name, QMessageBox::StandardButton button) const {
        QMessageBox* b = box(name);
        if (!b || !b->button(button))
            return false;
        QTest::mouseClick(b->button(button), Qt::LeftButton);
        return true;
    }

    // Types into the login panel and confirms; waits for the station's answer.
    QList<QVariant> login(const QString& name, const QString& password) {
        QSignalSpy finished(host.get(), &StationHost::loginFinished);
        Ui::MainWindow& ui = window->form();
        if (ui.loginPanel->isHidden())
            ui.loginAction->trigger();
        LoginPanel& panel = *ui.loginPanel;
        QTest::mouseClick(panel.loginField(), Qt::LeftButton);
        panel.loginField()->setFocus();
        panel.loginField()->clear();
        QTest::keyClicks(panel.loginField(), name);
        panel.passwordField()->setFocus();
        panel.passwordField()->clear();
        QTest::keyClicks(panel.passwordField(), password);
        QTest::mouseClick(panel.confirmButton(), Qt::LeftButton);
        if (!finished.wait(20000))
            return {};
        return finished.takeFirst();
    }

    // Runs a command on the station and waits for it.
    bool run(std::function<void(StationState&)> command) {
        QSignalSpy done(host.get(), &StationHost::commandFinished);
        host->run(QStringLiteral("test"), std::move(command));
        return done.wait(20000) && done.last()[1].toBool();
    }
};

} // namespace gelmira::test

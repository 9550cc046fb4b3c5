// Login, logoff, the idle watchdog and the red button on the real window.
#include "app/operator_login.h"
#include "app/qc_commands.h"
#include "desk_fixture.h"
#include "platform/files.h"

#include <QElapsedTimer>

namespace gelmira::test {

namespace {

// Two users: anna with "first" and Bert with "second". The names differ in case so that a check
// can match only with the exact case.
const char* kUsers = "[Main]\nusercount=2\nuser0=anna\npw0=first\nuser1=Bert\npw1=second\n";

void showRedButton(StationState& state) {
    // A QC view of the station state is built so that the application's red-button call can be
    // made on the station's thread through desk.run.
    QcStation station = qcStation(state);
    gelmira::showRedButton(station);
}

std::string loginLog(const Desk& desk) {
    // The login lines are written to log/log.txt under the home folder; the logoff lines checked
    // further down are read from debug.txt.
    return readFile(desk.home / "log" / "log.txt");
}

} // namespace

class LoginTest : public QObject {
    Q_OBJECT

private slots:
    void loginSucceedsOpensTheAuditAndResumesPolling() {
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QSignalSpy audit(desk.window.get(), &MainWindow::auditRequested);
        Ui::MainWindow& ui = desk.window->form();

        ui.loginAction->trigger();
        QVERIFY(ui.loginPanel->isVisible());
        QCOMPARE(ui.loginPanel->passwordField()->echoMode(), QLineEdit::Password);
        // Opening the login panel pauses polling; QTRY waits for the station to report it.
        QTRY_VERIFY(!desk.window->pollingEnabled());

        // login returns the reported user name first and the success flag second.
        const QList<QVariant> result = desk.login("Bert", "second");
        QCOMPARE(result[0].toString(), QString("Bert"));
        QVERIFY(result[1].toBool());
        QTRY_COMPARE(ui.userLabel->text(), QString("User: Bert"));
        QVERIFY(ui.loginPanel->isHidden());
        // After a successful login, the password field is emptied.
        QVERIFY(ui.loginPanel->passwordField()->text().isEmpty());
        QCOMPARE(audit.size(), 1);
        QCOMPARE(audit.first()[0].value<AuditOpening>(), AuditOpening::Login);
        QVERIFY(desk.window->pollingEnabled());
        QVERIFY(desk.window->watchdog().isRunning());
        QVERIFY(QString::fromStdString(loginLog(desk)).endsWith(" Login Utilisateur: Bert\r\n"));
    }

    void aFailedLoginShowsThePanelAgainWithPollingStopped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // The three rows fail in three ways: a name that differs only in case, another user's
        // password, and a name absent from users.ini.
        QTest::newRow("name in another case") << "bert"
                                              << "second";
        QTest::newRow("wrong password") << "Bert"
                                        << "first";
        QTest::newRow("unknown name") << "carla"
                                      << "second";
    }
    void aFailedLoginShowsThePanelAgainWithPollingStopped() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QSignalSpy audit(desk.window.get(), &MainWindow::auditRequested);
        const QList<QVariant> result = desk.login(name, password);
        // A failed login reports the user name "Unknown", which is also the name written to the
        // log.
        QCOMPARE(result[0].toString(), QString("Unknown"));
        QVERIFY(!result[1].toBool());
        Ui::MainWindow& ui = desk.window->form();
        QTRY_COMPARE(ui.userLabel->text(), QString("User: Unknown"));
        QTRY_VERIFY(ui.loginPanel->isVisible());
        QVERIFY(!desk.window->pollingEnabled());
        QCOMPARE(audit.size(), 0);
        QVERIFY(QString::fromStdString(loginLog(desk)).endsWith(" Login Utilisateur: Unknown\r\n"));
    }

    void enterInThePasswordFieldConfirms() {
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QSignalSpy finished(desk.host.get(), &StationHost::loginFinished);
        LoginPanel& panel = desk.window->loginPanel();
        // The window must be active before the keyboard focus on the login field can be checked.
        desk.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(desk.window.get()));
        desk.window->form().loginAction->trigger();
        // The field shows "Login" and is emptied when entered.
        QTRY_VERIFY(panel.loginField()->hasFocus());
        QCOMPARE(panel.loginField()->text(), QString());
        QTest::keyClicks(panel.loginField(), "anna");
        // Return in the name field does not confirm; the spy shows that no login ran before Return
        // in the password field.
        QTest::keyClick(panel.loginField(), Qt::Key_Return); // does nothing
        QTest::keyClicks(panel.passwordField(), "first");
        QCOMPARE(finished.size(), 0);
        QTest::keyClick(panel.passwordField(), Qt::Key_Return);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first()[0].toString(), QString("anna"));
    }

    void aNewPasswordWorksWithoutARestart() {
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QCOMPARE(desk.login("anna", "first")[0].toString(), QString("anna"));
        // The password is changed in users.ini on the station's thread, with no restart.
        QVERIFY(desk.run([](StationState& s) {
            storePassword(s.settings.homeFile("users.ini"), "anna", "changed");
        }));
        // The old password now fails, so the next login reads the stored password again.
        QCOMPARE(desk.login("anna", "first")[0].toString(), QString("Unknown"));
        QCOMPARE(desk.login("anna", "changed")[0].toString(), QString("anna"));
    }

    // The login lasts one period from the confirm that started the timer; a
    // second confirm does not extend it. The timer also ran from start.
    void logoffComesOnePeriodAfterTheConfirmThatStartedTheTimer() {
        // The period is 1500 ms and is passed to startPolling as the login period.
        constexpr int period = 1500;
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling(period));
        QSignalSpy users(&desk.host->reports(), &StationSignals::user);
        // The logoff of nobody, one period after start.
        QVERIFY(users.wait(period * 10));
        // The timer runs from start, so a logoff with an empty user name comes one period in.
        QCOMPARE(users.last()[0].toString(), QString());
        QVERIFY(readFile(desk.home / "debug.txt").ends_with(" Logoff Utilisateur: \r\n"));

        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QCOMPARE(desk.login("anna", "first")[0].toString(), QString("anna"));
        // The second login comes at least 750 ms after the first.
        QVERIFY(QTest::qWaitFor([&] { return sinceFirst.elapsed() >= period / 2; }, period));
        QCOMPARE(desk.login("anna", "first")[0].toString(), QString("anna"));
        users.clear();
        QVERIFY(users.wait(period * 10));
        QCOMPARE(users.last()[0].toString(), QString());
        const qint64 loggedOffAfter = sinceFirst.elapsed();
        // The bound is 1500 + 750 - 100 = 2150 ms from the first login. A timer restarted by the
        // second login would log off no earlier than about 750 + 1500 = 2250 ms.
        QVERIFY2(loggedOffAfter < period + period / 2 - 100,
                 qPrintable(QString::number(loggedOffAfter)));
        QTRY_COMPARE(desk.window->form().userLabel->text(), QString("User: "));
        QVERIFY(readFile(desk.home / "debug.txt").ends_with(" Logoff Utilisateur: anna\r\n"));
    }

    void theWatchdogClosesTheAuditViewAndResumesPolling() {
        // Timeout=1 makes the watchdog fire quickly, so the test does not wait long.
        Desk desk("Timeout=1\n");
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QSignalSpy closeAudit(desk.window.get(), &MainWindow::auditCloseRequested);
        QSignalSpy loaded(desk.audit.get(), &AuditView::loaded);
        desk.window->form().auditAction->trigger();
        QTRY_VERIFY(!desk.window->pollingEnabled());
        QVERIFY(desk.window->watchdog().isRunning());
        // QC > Audit shows the real view, loaded by the station.
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        QVERIFY(desk.audit->isVisible());
        QVERIFY(desk.audit->isOpen());
        // The watchdog asks for the audit view to close; the view then hides, polling resumes and
        // the watchdog stops.
        QVERIFY(closeAudit.wait(20000));
        QTRY_VERIFY(!desk.audit->isVisible());
        QTRY_VERIFY(desk.window->pollingEnabled());
        QVERIFY(!desk.window->watchdog().isRunning());
    }

    void theWatchdogIsHarmlessWithOnlyTheLoginPanel() {
        // Without users.ini, only the login panel is open when the watchdog fires; it hides the
        // panel and polling resumes.
        Desk desk("Timeout=1\n");
        QVERIFY(desk.startPolling());
        QSignalSpy closeAudit(desk.window.get(), &MainWindow::auditCloseRequested);
        desk.window->form().loginAction->trigger();
        QTRY_VERIFY(!desk.window->pollingEnabled());
        QVERIFY(closeAudit.wait(20000));
        QVERIFY(desk.window->form().loginPanel->isHidden());
        QTRY_VERIFY(desk.window->pollingEnabled());
    }

    void redButtonWithoutAnOperatorAsksForTheLogin() {
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        Ui::MainWindow& ui = desk.window->form();
        QVERIFY(ui.qcErrorButton->isHidden());
        // The red button is shown from the station's thread, as the QC code would show it.
        QVERIFY(desk.run(showRedButton));
        QTRY_VERIFY(ui.qcErrorButton->isVisible());
        QCOMPARE(ui.qcErrorButton->text(), QString("Check QC Error!!!"));

        QSignalSpy acknowledged(desk.host.get(), &StationHost::qcErrorAcknowledged);
        QTest::mouseClick(ui.qcErrorButton, Qt::LeftButton);
        QVERIFY(acknowledged.wait(20000));
        // With no operator logged in, the click is not acknowledged: the login panel is shown, the
        // button stays and polling stops.
        QVERIFY(!acknowledged.first()[0].toBool());
        QTRY_VERIFY(ui.loginPanel->isVisible());
        QVERIFY(ui.qcErrorButton->isVisible());
        QTRY_VERIFY(!desk.window->pollingEnabled());

        // The login that follows acknowledges: the button goes, the audit opens.
        QSignalSpy audit(desk.window.get(), &MainWindow::auditRequested);
        QVERIFY(desk.login("anna", "first")[1].toBool());
        QTRY_VERIFY(ui.qcErrorButton->isHidden());
        QCOMPARE(audit.size(), 1);
        QVERIFY(desk.window->pollingEnabled());
    }

    void redButtonWithAnOperatorOpensTheAudit() {
        Desk desk;
        writeFile(desk.home / "users.ini", kUsers);
        QVERIFY(desk.startPolling());
        QVERIFY(desk.login("anna", "first")[1].toBool());
        Ui::MainWindow& ui = desk.window->form();
        QVERIFY(desk.run([](StationState& s) {
            showRedButton(s);
            // ErrorFlag is set by hand, as after an e-mail for a failure, so that its reset can be
            // checked.
            s.qcAlert.ErrorFlag = true; // an e-mail went out for this failure
        }));
        QTRY_VERIFY(ui.qcErrorButton->isVisible());

        QSignalSpy audit(desk.window.get(), &MainWindow::auditRequested);
        QSignalSpy acknowledged(desk.host.get(), &StationHost::qcErrorAcknowledged);
        QTest::mouseClick(ui.qcErrorButton, Qt::LeftButton);
        QVERIFY(acknowledged.wait(20000));
        // With an operator logged in, the click acknowledges at once and opens the audit for the
        // QC error.
        QVERIFY(acknowledged.first()[0].toBool());
        QTRY_VERIFY(ui.qcErrorButton->isHidden());
        QCOMPARE(audit.size(), 1);
        QCOMPARE(audit.first()[0].value<AuditOpening>(), AuditOpening::QcError);
        QVERIFY(desk.window->pollingEnabled());
        QVERIFY(desk.window->watchdog().isRunning());
        // The e-mail is armed again for the next failure.
        bool errorFlag = true;
        QVERIFY(desk.run([&errorFlag](StationState& s) { errorFlag = s.qcAlert.ErrorFlag; }));
        QVERIFY(!errorFlag);
    }
};

} // namespace gelmira::test

QTEST_MAIN(gelmira::test::LoginTest)
#include "login_test.moc"

// The main window: start-up, disclaimer, lamps, messages, closing, the lock.
#include "app/instance_lock.h"
#include "cli/cli.h"
#include "desk_fixture.h"
#include "platform/errors.h"
#include "support/cli_process.h"
#include "ui/main_window/desk_texts.h"
#include "ui/widgets/lamp.h"

#include <QProcess>
#include <QThread>
#include <optional>

namespace gelmira::test {

class DeskTest : public QObject {
    Q_OBJECT

private slots:
    void disclaimerOkStartsPollingInTheConfiguredLanguage() {
        // Dutch is chosen here so that the request label, the disclaimer text and its padded
        // banner can only match if the configured language reaches the window before the
        // disclaimer is built.
        Desk desk("Language=nl\nCycle=1\n");
        QVERIFY(!desk.start().isEmpty());
        QCOMPARE(desk.window->form().requestLabel->text(), QString("Niet sluiten, bedankt"));
        QMessageBox* disclaimer = desk.box("disclaimer");
        QVERIFY(disclaimer);
        QVERIFY(disclaimer->text().contains("Het gebruik van de software"));
        // The banner is padded with 24 spaces in front and 31 spaces after it, and the translated
        // text follows at once; any change to the padding breaks this exact prefix.
        QVERIFY(disclaimer->text().startsWith(QString(24, ' ') + "! ! !    ATTENTION     ! ! !" +
                                              QString(31, ' ') + "Het"));
        QCOMPARE(desk.window->windowTitle(), QString("Gelmira Ver.5.0.1.0"));

        // The spy is created before OK is answered, so the first tick started by that answer
        // cannot be missed; the tick's first argument reports whether the tick succeeded.
        QSignalSpy ticks(desk.host.get(), &StationHost::tickFinished);
        QVERIFY(desk.answer("disclaimer", QMessageBox::Ok));
        QVERIFY(ticks.wait(20000));
        QVERIFY(ticks.first()[0].toBool());
    }

    void disclaimerCancelEndsWithoutATick() {
        Desk desk;
        QVERIFY(!desk.start().isEmpty());
        // With the fixture's own configuration, which sets no language here, the request label
        // comes out in French.
        QCOMPARE(desk.window->form().requestLabel->text(), QString("Ne pas fermer, merci."));
        QSignalSpy ended(desk.window.get(), &MainWindow::endRequested);
        QSignalSpy ticks(desk.host.get(), &StationHost::tickFinished);
        QVERIFY(desk.answer("disclaimer", QMessageBox::Cancel));
        QCOMPARE(ended.size(), 1);
        // The end code is 0 for a refused disclaimer, while the missing workbook below ends with
        // 1.
        QCOMPARE(ended.first()[0].toInt(), 0);
        QVERIFY(!desk.window->pollingEnabled());
        // The program ends without asking to confirm.
        QVERIFY(desk.window->close());
        // Cancel must end the program before any tick has run.
        QCOMPARE(ticks.size(), 0);
    }

    void aTickLightsTheLamps() {
        // Five folders there and writable; QCReportDest not set.
        Desk desk;
        // The config is replaced before polling starts, so the first tick already sees the five
        // folders and Cycle=1.
        desk.setConfig("Cycle=1\n" + desk.pictureFolders());
        QVERIFY(desk.startPolling());
        QSignalSpy ticks(desk.host.get(), &StationHost::tickFinished);
        QVERIFY(ticks.wait(20000));
        MainWindow& w = *desk.window;
        for (int lamp = 0; lamp < 5; ++lamp)
            QTRY_COMPARE(w.folderLamp(lamp).look(), Lamp::Look::On);
        // The sixth lamp stays off, and its tooltip ends empty, because QCReportDest is not set.
        QCOMPARE(w.folderLamp(5).look(), Lamp::Look::Off);
        QCOMPARE(w.folderLamp(0).toolTip(),
                 QString::fromStdString("Source: " + desk.source.string()));
        QCOMPARE(w.folderLamp(1).toolTip(), QString("Dest: \\Dest"));
        QCOMPARE(w.folderLamp(5).toolTip(), QString("QCReport: "));
        // The intake lamp went on and off again during the tick.
        QCOMPARE(w.form().intakeLamp->look(), Lamp::Look::Off);
        QCOMPARE(w.form().pauseLabel->text(), QString());
    }

    void pauseButtonStopsAndResumesPolling() {
        Desk desk;
        QVERIFY(desk.startPolling());
        // pollingChanged carries the new state: false after the first click and true after the
        // second.
        QSignalSpy polling(desk.host.get(), &StationHost::pollingChanged);
        QTest::mouseClick(desk.window->form().pauseButton, Qt::LeftButton);
        QVERIFY(polling.wait(20000));
        QVERIFY(!polling.last()[0].toBool());
        // The label follows the station's answer rather than the click itself, hence QTRY.
        QTRY_COMPARE(desk.window->form().pauseLabel->text(), QString("PAUSE"));
        QTest::mouseClick(desk.window->form().pauseButton, Qt::LeftButton);
        QVERIFY(polling.wait(20000));
        QVERIFY(polling.last()[0].toBool());
        QTRY_COMPARE(desk.window->form().pauseLabel->text(), QString("Started"));
    }

    // A setting or users.ini that cannot be used: its message, the window
    // stays open, no disclaimer and no polling.
    void badInputLeavesTheWindowOpenWithoutPolling_data() {
        // "what" picks how the input is spoiled, and "expected" is a part of the message text that
        // names the bad file or key.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usercount not a number") << "usercount"
                                                << "(users.ini, key usercount)";
        QTest::newRow("users.ini unreadable") << "unreadable"
                                              << "users.ini";
        QTest::newRow("Cycle not a number") << "cycle"
                                            << "(config.ini, key Cycle)";
    }
    void badInputLeavesTheWindowOpenWithoutPolling() {
        QFETCH(QString, what);
        QFETCH(QString, expected);
        Desk desk;
        // users.ini is spoiled in one of two ways: a usercount that is not a number, or a
        // directory in its place so that it cannot be read as a file. The third case gives Cycle a
        // value that is not a number.
        if (what == "usercount")
            writeFile(desk.home / "users.ini", "[Main]\nusercount=two\n");
        else if (what == "unreadable")
            fs::create_directory(desk.home / "users.ini");
        else
            desk.setConfig("Cycle=often\n");
        const QList<QVariant> outcome = desk.start();
        QVERIFY(!outcome.isEmpty());
        // Both outcome flags are false here, unlike the missing workbook, where the second one is
        // true and the program then ends.
        QVERIFY(!outcome[0].toBool());
        QVERIFY(!outcome[1].toBool());
        QMessageBox* message = desk.box("stationMessage");
        QVERIFY(message);
        // On failure the actual message text is printed, which shows what was reported instead.
        QVERIFY2(message->text().contains(expected), qPrintable(message->text()));
        QVERIFY(desk.window->startupFailed());
        QVERIFY(!desk.visibleBox("disclaimer"));
        QVERIFY(!desk.window->pollingEnabled());
        QVERIFY(desk.window->isVisible());
    }

    void missingWorkbookShowsItsMessageAndEnds() {
        Desk desk;
        // Only the workbook is removed; users.ini and the settings stay valid, so this failure
        // alone decides the outcome.
        fs::remove(desk.home / "QC_Target.xls");
        const QList<QVariant> outcome = desk.start();
        QVERIFY(!outcome.isEmpty());
        QVERIFY(outcome[1].toBool());
        QSignalSpy ended(desk.window.get(), &MainWindow::endRequested);
        QMessageBox* message = desk.box("stationMessage");
        QVERIFY(message);
        QCOMPARE(message->text(), QString("File QC_Target.xls not present!"));
        QCOMPARE(ended.size(), 0); // not before the operator has read it
        QVERIFY(desk.answer("stationMessage", QMessageBox::Ok));
        QTRY_COMPARE(ended.size(), 1);
        // Once the message has been answered, the end is requested with code 1.
        QCOMPARE(ended.first()[0].toInt(), 1);
        QVERIFY(!desk.visibleBox("disclaimer"));
    }

    void anErrorStillOnScreenIsNotShownAgain() {
        Desk desk;
        QVERIFY(desk.startPolling());
        // The new config is written while polling runs; "a week" is not a number, so every tick
        // from the next read onward fails in the same way.
        desk.setConfig("Cycle=1\nkeepimagepath=" + desk.dir.path().string() +
                       "\nkeepimagedays=a week\n");
        QSignalSpy ticks(desk.host.get(), &StationHost::tickFinished);
        // The first tick reads Cycle=1; then every second a tick fails the same way.
        while (ticks.size() < 3)
            QVERIFY(ticks.wait(20000));
        QVERIFY(!ticks.last()[0].toBool());
        // Several failing ticks have run, yet only one message box is open: a message equal to one
        // still on screen is not opened again.
        QTRY_COMPARE(desk.window->openMessageCount(), 1);
        QCOMPARE(desk.window->findChildren<QMessageBox*>("stationMessage").size(), 1);

        // Once read and closed, the next occurrence is shown again.
        QVERIFY(desk.answer("stationMessage", QMessageBox::Ok));
        // After the box has been answered, the next failing tick opens a fresh box, so the count
        // returns to 1.
        QTRY_COMPARE(desk.window->openMessageCount(), 1);
    }

    // Commands posted by other screens (the audit view, the reports) run on
    // the station's thread and answer on the caller's with a copy.
    void aPostedCommandAnswersOnTheCallersThread() {
        Desk desk;
        QVERIFY(!desk.start().isEmpty());
        QThread* ranOn = nullptr;
        QThread* answeredOn = nullptr;
        std::optional<std::pair<bool, std::string>> answer;
        // post<T> takes the work, the object whose thread receives the reply, and the reply
        // itself; the work gets the station's state and returns the value handed to the reply.
        desk.host->post<std::string>(
            [&ranOn](StationState& s) {
                ranOn = QThread::currentThread();
                return s.settings.home.string();
            },
            desk.window.get(),
            [&](bool completed, std::string home) {
                answeredOn = QThread::currentThread();
                answer = {completed, home};
            });
        // QTRY runs the event loop, which lets the queued reply reach the window's thread.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->first);
        QCOMPARE(answer->second, desk.home.string());
        QCOMPARE(answeredOn, QThread::currentThread());
        QVERIFY(ranOn != QThread::currentThread());

        // An error ends the command: not completed, its message shown.
        answer.reset();
        // The work throws a GelmiraError, so no value is produced; the reply gets completed=false
        // and the error text is shown in a station message.
        desk.host->post<std::string>(
            [](StationState&) -> std::string { throw GelmiraError("The log is locked"); },
            desk.window.get(),
            [&](bool completed, std::string text) {
                answer = {completed, text};
            });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->first);
        QMessageBox* message = desk.box("stationMessage");
        QVERIFY(message);
        QCOMPARE(message->text(), QString("The log is locked"));
    }

    void closingAsksAndStopsTheStation() {
        Desk desk;
        QVERIFY(desk.startPolling());
        QSignalSpy ended(desk.window.get(), &MainWindow::endRequested);
        // close() returns false because the window waits for the confirmation instead of closing
        // at once.
        QVERIFY(!desk.window->close());
        QMessageBox* ask = desk.box("closeConfirmation");
        QVERIFY(ask);
        QCOMPARE(ask->text(), QString("You confirm to close the application?"));
        // Answering No keeps the window and the polling, and no end is requested.
        QVERIFY(desk.answer("closeConfirmation", QMessageBox::No));
        QVERIFY(desk.window->isVisible());
        QVERIFY(desk.window->pollingEnabled());
        QCOMPARE(ended.size(), 0);

        // The spy on stopped is created before Yes is answered, so a fast stop is still recorded.
        QSignalSpy stopped(desk.host.get(), &StationHost::stopped);
        QVERIFY(!desk.window->close());
        QVERIFY(desk.answer("closeConfirmation", QMessageBox::Yes));
        // Either the stopping label is visible or the station has already stopped; the check
        // accepts both orders of events.
        QVERIFY(desk.window->form().stoppingLabel->isVisible() || stopped.size() > 0);
        QTRY_COMPARE(ended.size(), 1);
        // waitStopped gives the station 1000 ms to finish after the end request.
        QVERIFY(desk.host->waitStopped(1000));
        QVERIFY(!desk.window->isVisible());
    }

    void menusShowFlagsAndAbout() {
        Desk desk;
        QVERIFY(desk.startPolling());
        desk.window->form().aboutAction->trigger();
        QMessageBox* about = desk.box("stationMessage");
        QVERIFY(about);
        // The About box shows the same text as the window title.
        QCOMPARE(about->text(), QString("Gelmira Ver.5.0.1.0"));
        desk.window->form().flagsAction->trigger();
        // The flags box opens next to the About box, which is still open, so two messages are
        // counted.
        QTRY_COMPARE(desk.window->openMessageCount(), 2);
        // The help text is split on CRLF; it must give 13 lines, the third ending in a space.
        const QStringList lines = flagsHelpText().split("\r\n");
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines[2].back(), QChar(' '));
        QCOMPARE(lines[12], QString("R: Result expired for a result that has been entered "
                                    "manuallyLED1: tra SourceLED3: Images Source"));
    }

    // A second desk on a folder the first one polls says so and ends, and
    // the tool's writing commands run on the first one's station.
    void oneStationPerProgramFolder() {
        Desk desk;
        // A user anna with the password "old" is written, so the later login can only succeed with
        // the password handed over through the CLI.
        writeFile(desk.home / "users.ini", "[Main]\nusercount=1\nuser0=anna\npw0=old\n");
        InstanceLock lock(desk.home);
        // The lock on the folder is taken in this process; an empty string from lockToPoll means
        // the lock was granted.
        QVERIFY(lockToPoll(lock, desk.home).empty());
        desk.open();
        // serveCommands lets writing commands sent by gelmira-cli run on this desk's station,
        // built for the same home folder.
        desk.host->serveCommands([home = desk.home](Station& station) {
            return cli::handedCommandRunner(station, home);
        });
        QVERIFY(desk.startPolling());
        QVERIFY(pollerRunning(desk.home));

        QProcess second;
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the second desk start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(GELMIRA_DESK, {"--home", QString::fromStdString(desk.home.string())});
        QVERIFY(second.waitForStarted());
        QByteArray err;
        const QByteArray expected = "Another Gelmira is already running in " +
                                    QByteArray::fromStdString(desk.home.string());
        // Checked below, once the second desk is gone.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                second.waitForReadyRead(50);
                err += second.readAllStandardError();
                return err.contains(expected);
            },
            20000));
        second.kill();
        second.waitForFinished();
        QVERIFY2(err.contains(expected), err.constData());

        // gelmira-cli passwd is handed to the desk's station.
        CliProcess passwd({"--home", q(desk.home), "passwd", "anna"});
        passwd.input("handed over\n");
        // ServingEvents keeps this process's event loop running while the CLI waits, because the
        // handed command runs on the station that lives here; the station could not answer without
        // it.
        const CliResult handed = passwd.finish(std::chrono::seconds(30), Waiting::ServingEvents);
        QVERIFY2(handed.exitCode == 0, handed.err.c_str());
        // The login with the new password works, which shows that the command was carried out on
        // this desk's station.
        QCOMPARE(desk.login("anna", "handed over")[0].toString(), QString("anna"));
    }

    // SIGTERM stops the desk as closing does, without asking, and frees the
    // folder for the next station.
    void sigtermStopsTheDesk() {
        Desk desk;
        QProcess running;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        running.setProcessEnvironment(env);
        running.start(GELMIRA_DESK, {"--home", QString::fromStdString(desk.home.string())});
        QVERIFY(running.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return pollerRunning(desk.home); }, 20000));
        // On Unix, terminate() sends SIGTERM.
        running.terminate();
        QVERIFY(running.waitForFinished(20000));
        QCOMPARE(running.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.exitCode(), 0);
        // After the exit, no poller is running in the folder and a new lock can be taken, so the
        // lock was released.
        QVERIFY(!pollerRunning(desk.home));
        InstanceLock next(desk.home);
        QVERIFY(next.tryLock());
    }

    void aFolderThatRefusesTheLockIsNamed() {
        TempDir dir;
        const fs::path home = dir / "home";
        fs::create_directories(home);
        const fs::path view = dir / "view";
        fs::create_directories(view);
        // The home folder is bind-mounted onto "view" and then remounted read-only, so creating
        // the lock file there fails; this needs the right to mount.
        QVERIFY(QProcess::execute("mount", {"--bind", QString::fromStdString(home.string()),
                                            QString::fromStdString(view.string())}) == 0);
        const int remounted = QProcess::execute(
            "mount", {"-o", "remount,ro,bind", QString::fromStdString(view.string())});
        std::string refusal;
        if (remounted == 0) {
            InstanceLock lock(view);
            refusal = lockToPoll(lock, view);
        }
        // The unmount comes before any check, so a failing check cannot leave the mount behind.
        QProcess::execute("umount", {QString::fromStdString(view.string())});
        QCOMPARE(remounted, 0);
        // The refusal must begin with the path of the lock file inside the read-only view.
        QVERIFY2(
            refusal.starts_with("Cannot write the lock file " + (view / "gelmira.lock").string()),
            refusal.c_str());
    }

    // The README's pictures, grabbed from the real widgets when
    // GELMIRA_SCREENSHOTS names a folder.
    void screenshots() {
        const QString folder = qEnvironmentVariable("GELMIRA_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("GELMIRA_SCREENSHOTS is not set");
        Desk desk("Language=en\n");
        desk.setConfig("Language=en\nCycle=1\n" + desk.pictureFolders());
        QVERIFY(desk.startPolling());
        QSignalSpy ticks(desk.host.get(), &StationHost::tickFinished);
        QVERIFY(ticks.wait(20000));
        // The first lamp is awaited so that the picture shows the lamps after a real tick.
        QTRY_COMPARE(desk.window->folderLamp(0).look(), Lamp::Look::On);
        desk.window->showQueue(0, {});
        QVERIFY(desk.window->grab().save(folder + "/desk-main-window.png"));

        desk.window->form().loginAction->trigger();
        LoginPanel& panel = desk.window->loginPanel();
        // Sample login values are filled in before the grab; they are not submitted.
        panel.loginField()->setText("anna");
        panel.passwordField()->setText("secret");
        QTRY_VERIFY(panel.isVisible());
        // adjustSize resizes the window to fit the login panel before it is grabbed.
        desk.window->adjustSize();
        QVERIFY(desk.window->grab().save(folder + "/desk-login.png"));
    }
};

} // namespace gelmira::test

QTEST_MAIN(gelmira::test::DeskTest)
#include "desk_test.moc"

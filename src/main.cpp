// gelmira: the operator desk. The station runs on a thread of its own; this
// thread keeps the window answering.
#include "app/instance_lock.h"
#include "app/station_host.h"
#include "cli/cli.h"
#include "platform/paths.h"
#include "platform/stop_signals.h"
#include "ui/audit/audit_view.h"
#include "ui/audit/desk_audit.h"
#include "ui/main_window/desk_start.h"
#include "ui/main_window/main_window.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::filesystem::path home =
        gelmira::deskHome(QApplication::arguments(), QApplication::applicationDirPath());

    // One station per program folder: the desk polls like `gelmira-cli run`.
    gelmira::InstanceLock lock(home);
    if (const std::string refusal = gelmira::lockToPoll(lock, home); !refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Gelmira"), QString::fromStdString(refusal));
        return 1;
    }

    gelmira::StationHost host(home, gelmira::fromQString(QApplication::applicationFilePath()));
    gelmira::MainWindow window(host);
    gelmira::AuditView audit(gelmira::stationRunner(host));
    gelmira::plugAuditIntoDesk(window, host, audit);
    // SIGINT and SIGTERM stop as closing does, without asking; a second
    // signal, or a result still not finished 30 seconds later, ends at once.
    gelmira::StopSignals stopSignals(host.stopRequest());
    gelmira::StopDeadline stopDeadline(host.stopRequest());
    QObject::connect(&stopDeadline, &gelmira::StopDeadline::stopRequested, &window,
                     &gelmira::MainWindow::stopWithoutAsking);
    // The command-line tool's writing commands run on this station, between ticks.
    host.serveCommands([home](gelmira::Station& station) {
        return gelmira::cli::handedCommandRunner(station, home);
    });
    int exitCode = 0;
    QObject::connect(&window, &gelmira::MainWindow::endRequested, &app, [&](int code) {
        exitCode = code;
        QApplication::quit();
    });
    window.show();
    window.start();
    app.exec();

    // The station gets what is left of its 30 seconds; a result still being
    // handled after that is handled again at the next start.
    host.stop();
    if (!host.waitStopped(30000))
        std::_Exit(exitCode);
    return exitCode;
}

// gelmira: the operator desk. The station runs on a thread of its own; this
// thread keeps the window answering.
#include "app/instance_lock.h"
#include "app/station_host.h"
#include "platform/paths.h"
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

    // One station per program folder.
    gelmira::InstanceLock lock(home);
    if (auto problem = gelmira::lockProblem(lock, home)) {
        std::fprintf(stderr, "%s\n", problem->toLocal8Bit().constData());
        QMessageBox::critical(nullptr, QStringLiteral("Gelmira"), *problem);
        return 1;
    }

    gelmira::StationHost host(home, gelmira::fromQString(QApplication::applicationFilePath()));
    gelmira::MainWindow window(host);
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

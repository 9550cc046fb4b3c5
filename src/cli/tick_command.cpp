#include "cli/cli.h"
#include "platform/errors.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

namespace gelmira::cli {

namespace {

const Command& commandNamed(const char* name) {
    for (const auto& command : commands())
        if (std::string_view(command.name) == name)
            return command;
    throw GelmiraError(std::string("no command ") + name);
}

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void requestStop(int) {
    stopRequested = 1;
}

} // namespace

int tickCommand(Context& context, const Arguments& arguments) {
    int count = 1;
    if (arguments.size() == 2 && arguments[0] == "-n") {
        try {
            count = toInt(arguments[1]);
        } catch (const ConversionError&) {
            return usageError(commandNamed("tick"));
        }
        if (count < 1)
            return usageError(commandNamed("tick"));
    } else if (!arguments.empty()) {
        return usageError(commandNamed("tick"));
    }
    // A stop signal lets the running tick finish and skips the ones after it.
    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    bool allCompleted = true;
    int done = 0;
    for (; done < count && !stopRequested; ++done)
        if (context.station.tick() != Station::Outcome::Completed)
            allCompleted = false;
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (done < count) {
        std::fprintf(stderr, "Stopped after %d of %d ticks\n", done, count);
        return kExitFailed;
    }
    return allCompleted ? kExitOk : kExitFailed;
}

// Ticks on the station's own timer until SIGINT or SIGTERM. The tick runs on
// this thread, so a signal that arrives during a tick only takes effect once
// the tick has finished.
int runCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(commandNamed("run"));
    Station& station = context.station;

    stopRequested = 0;
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);

    auto finish = [&station] {
        station.stopPolling();
        QCoreApplication::quit();
    };
    QObject::connect(&station, &Station::tickFinished, &station, [&station, finish](bool) {
        if (stopRequested) {
            finish();
        } else if (!station.timerActive()) {
            std::fputs("Polling stopped: Cycle is 0\n", stderr);
            finish();
        }
    });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &station, [finish] {
        if (stopRequested)
            finish();
    });
    watch.start(100);

    station.startPolling();
    QCoreApplication::exec();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    return kExitOk;
}

} // namespace gelmira::cli

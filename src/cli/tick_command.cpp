#include "app/pipeline.h"
#include "cli/cli.h"
#include "platform/errors.h"
#include "platform/stop_signals.h"
#include "platform/text.h"

#include <QCoreApplication>

namespace gelmira::cli {

// N ticks back to back. SIGINT or SIGTERM stops the tick after the result it
// is handling and skips the ticks after it. Commands handed over by other
// processes run between the ticks.
int tickCommand(Context& context, const Arguments& arguments) {
    int count = 1;
    if (arguments.size() == 2 && arguments[0] == "-n") {
        try {
            count = toInt(arguments[1]);
        } catch (const ConversionError&) {
            return usageError(context, "tick");
        }
        if (count < 1)
            return usageError(context, "tick");
    } else if (!arguments.empty()) {
        return usageError(context, "tick");
    }
    Station& station = context.station;
    StopRequest& stop = station.state().stop;
    StopSignals stopSignals(stop);
    StopDeadline deadline(stop);
    bool allCompleted = true;
    int started = 0;
    for (; started < count && !stop.requested(); ++started) {
        if (station.tick() != Station::Outcome::Completed)
            allCompleted = false;
        QCoreApplication::processEvents();
    }
    // The program ends here: the QC log is left sorted, not for the next run.
    if (!stop.requested() &&
        station.runOnState([](StationState& s) { tidyQcLog(s); }) != Station::Outcome::Completed)
        allCompleted = false;
    if (stop.requested()) {
        context.err.line("Stopped after " + std::to_string(started) + " of " +
                         std::to_string(count) + " ticks");
        return kExitFailed;
    }
    return allCompleted ? kExitOk : kExitFailed;
}

// Ticks on the station's own timer until SIGINT or SIGTERM, serving the
// commands other processes hand over between the ticks. A stop lets the
// result being handled finish and skips the rest of the tick; the process
// ends within the stop's grace time however long that result takes.
int pollCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(context, "run");
    Station& station = context.station;
    StopRequest& stop = station.state().stop;
    StopSignals stopSignals(stop);
    StopDeadline deadline(stop);

    auto finish = [&station] {
        station.stopPolling();
        QCoreApplication::quit();
    };
    QObject::connect(&deadline, &StopDeadline::stopRequested, &station, finish);
    QObject::connect(&station, &Station::tickFinished, &station,
                     [&station, &stop, &context, finish](bool) {
                         if (!stop.requested() && !station.timerActive()) {
                             context.err.line("Polling stopped: Cycle is 0");
                             finish();
                         }
                     });
    station.startPolling();
    QCoreApplication::exec();
    return kExitOk;
}

} // namespace gelmira::cli

#pragma once

#include "app/station.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

namespace gelmira {

// How a screen reaches the station: runs a piece of work on the station's
// thread, between ticks (the desk's station host, or a queued call).
using StationRunner = std::function<void(std::function<void(Station&)>)>;

// A queued call on a station object (it runs on the thread the station lives on).
inline StationRunner queuedCalls(Station* station) {
    return [station](std::function<void(Station&)> work) {
        QMetaObject::invokeMethod(
            station, [station, work = std::move(work)] { work(*station); }, Qt::QueuedConnection);
    };
}

// Runs a command with the station's error boundary and hands its answer, a
// value copy, back to `receiver` on the GUI thread: `done` with the result, or
// `failed` with the error's message. A receiver that is gone by then gets nothing.
template <class Result>
void callStation(const StationRunner& runner, QObject* receiver,
                 std::function<Result(StationState&)> command, std::function<void(Result)> done,
                 std::function<void(const std::string&)> failed = {}) {
    QPointer<QObject> guard(receiver);
    runner([guard, command = std::move(command), done = std::move(done),
            failed = std::move(failed)](Station& station) {
        std::optional<Result> result;
        const Station::Outcome outcome =
            station.runOnState([&](StationState& state) { result = command(state); });
        std::string error;
        if (outcome == Station::Outcome::Skipped)
            error = "The station is busy; try again";
        else if (outcome == Station::Outcome::Failed)
            error = station.lastError();
        QMetaObject::invokeMethod(
            qApp,
            [guard, result = std::move(result), error, done, failed] {
                if (!guard)
                    return;
                if (result)
                    done(std::move(*result));
                else if (failed)
                    failed(error);
            },
            Qt::QueuedConnection);
    });
}

} // namespace gelmira

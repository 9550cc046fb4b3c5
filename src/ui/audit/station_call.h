#pragma once

#include "app/station.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

namespace gelmira {

// Sends a command to the station as a queued call (it runs on the station's
// thread, between ticks) and hands its answer, a value copy, back to `receiver`
// on the receiver's thread. A receiver that is gone by then gets nothing.
template <class Result>
void callStation(Station* station, QObject* receiver, std::function<Result(StationState&)> command,
                 std::function<void(Result)> done,
                 std::function<void(const std::string&)> failed = {}) {
    QPointer<QObject> guard(receiver);
    QMetaObject::invokeMethod(
        station,
        [station, guard, command = std::move(command), done = std::move(done),
         failed = std::move(failed)] {
            std::optional<Result> result;
            const Station::Outcome outcome =
                station->runCommand([&](StationState& state) { result = command(state); });
            std::string error;
            if (outcome == Station::Outcome::Skipped)
                error = "The station is busy; try again";
            else if (outcome == Station::Outcome::Failed)
                error = station->lastError();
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
        },
        Qt::QueuedConnection);
}

} // namespace gelmira

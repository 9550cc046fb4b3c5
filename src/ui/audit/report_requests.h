#pragma once

#include "ui/audit/station_call.h"

#include <QString>
#include <functional>

class QWidget;

namespace gelmira {

// The Reports menu: the monthly report of the previous month and the
// expired-lot report, run by the station. `done` gets the text for the
// operator (the file written, "No expired lot", or the error) on the caller's
// thread; without it a message box next to `parent` shows it.
void requestMonthlyReport(const StationRunner& station, QWidget* parent,
                          std::function<void(const QString&)> done = {});
void requestExpiredLotReport(const StationRunner& station, QWidget* parent,
                             std::function<void(const QString&)> done = {});

} // namespace gelmira

#pragma once

#include "ui/audit/station_call.h"

namespace gelmira {

class AuditView;
class MainWindow;
class StationHost;

// The desk's station as the audit view and the reports reach it.
StationRunner stationRunner(StationHost& host);

// Plugs the QC audit view and the Reports menu into the desk: QC > Audit, a
// login and the red button's acknowledgement open the view (polling pauses
// only for the menu), the idle watchdog closes it, its Close resumes polling,
// and it follows the logged-in operator.
void plugAuditIntoDesk(MainWindow& window, StationHost& host, AuditView& view);

} // namespace gelmira

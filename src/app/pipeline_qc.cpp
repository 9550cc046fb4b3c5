/*
 * Records QC cassettes and tidies the QC log lazily: each recording marks the log untidy, and a
 * tidy runs only when a record was added since the last tidy.
 */
#include "app/pipeline.h"
#include "app/qc_commands.h"
#include "qc/qc_log.h"

namespace gelmira {

void recordQcCassette(StationState& state, OutputRecord& outputs) {
    QcStation station = qcStation(state);
    station.outputs = &outputs;
    recordQcResult(station, state.current);
    state.qcLogUntidy = true;
    ++state.qcCassettesRecorded;
}

void tidyQcLog(StationState& state) {
    if (!state.qcLogUntidy)
        return;
    tidyQcLogFile(state.settings.homeFile("QC/log.txt"), state.qcLogTidy);
    state.qcLogUntidy = false;
}

} // namespace gelmira

#include "app/pipeline.h"
#include "app/qc_commands.h"
#include "qc/qc_log.h"

namespace gelmira {

void recordQcCassette(StationState& state, OutputRecord& outputs) {
    QcStation station = qcStation(state);
    station.outputs = &outputs;
    recordQcResult(station, state.current);
}

void tidyQcLog(StationState& state) {
    tidyQcLogFile(state.settings.homeFile("QC/log.txt"), state.qcLogTidy);
}

} // namespace gelmira

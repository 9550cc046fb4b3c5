#pragma once

#include "app/station_state.h"
#include "platform/output_record.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace gelmira {

// The hand-over points between the handling of one result file and the modules
// that make its outputs. Each is defined in its own pipeline_<module>.cpp, owned
// by that module. `outputs` is where a result's log lines, alerts, e-mails and
// upload file are made, so that a retry of the result never makes one twice.

// Rewrites the accepted file in place in its normalised order.
void rebuildAcceptedFile(StationState& state, const std::filesystem::path& file);

// Walks the rebuilt file into state.current and state.workList; every completed
// cassette goes to `composeCassette`. The file itself is left as it is.
void interpretAcceptedFile(StationState& state, const std::filesystem::path& file,
                           const std::function<void()>& composeCassette);

// Composes and files the picture of the cassette that state.current describes,
// including the QC recording of a QC sample. Returns the picture files written.
std::vector<std::filesystem::path> composeAndFileCassette(StationState& state,
                                                          OutputRecord& outputs = directOutputs());

// The QC recording of a filed QC picture: for each graded well the target
// comparison, the alerts on failure and one QC log record.
void recordQcCassette(StationState& state, OutputRecord& outputs = directOutputs());

// Sorts the QC log without regard to case and drops repeated lines, when QC
// records were added since it was last tidied (or the station just started).
void tidyQcLog(StationState& state);

// Writes the LIS upload file of the interpreted result.
void uploadResultToLis(StationState& state, OutputRecord& outputs = directOutputs());

// Exports the positive antibody screens found in Dest and moves the copies on.
void exportScreens(StationState& state);

} // namespace gelmira

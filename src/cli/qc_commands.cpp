#include "app/qc_commands.h"

#include "cli/cli.h"
#include "platform/errors.h"

namespace gelmira::cli {

namespace {

int exitStatus(Station::Outcome outcome) {
    return outcome == Station::Outcome::Completed ? kExitOk : kExitFailed;
}

} // namespace

// The screening-cell check of the QC log.
int screeningCheckCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(context, "screening-check");
    const int status = exitStatus(
        context.station.runOnState([](StationState& state) { checkScreeningCells(state); }));
    if (status == kExitOk && context.station.state().qcAlert.redButtonShown)
        context.out.line(kQcErrorButtonText); // a group failed
    return status;
}

// Moves one lot's records from the QC log into "QC_Archive-Lot_<LOT>.log".
int archiveLotCommand(Context& context, const Arguments& arguments) {
    if (arguments.size() != 1 || arguments[0].empty())
        return usageError(context, "archive-lot");
    const std::string lot = arguments[0];
    return exitStatus(
        context.station.runOnState([&lot](StationState& state) { archiveLot(state, lot); }));
}

// Moves the records older than the first day of the month four months back.
int archiveOldCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(context, "archive-old");
    return exitStatus(context.station.runOnState([](StationState& state) { archiveOld(state); }));
}

} // namespace gelmira::cli

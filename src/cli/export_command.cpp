#include "app/pipeline.h"
#include "cli/cli.h"
#include "platform/errors.h"

namespace gelmira::cli {

// The antibody-screen export once, as the tick runs it after the intake.
int exportCommand(Context& context, const Arguments& arguments) {
    if (!arguments.empty())
        return usageError(context, "export");
    const Station::Outcome outcome = context.station.runOnState([](StationState& state) {
        if (state.settings.Dest_Valorigen.empty())
            throw GelmiraError("Dest_Valorigen is not set in config.ini: nothing to export");
        exportScreens(state);
    });
    return outcome == Station::Outcome::Completed ? kExitOk : kExitFailed;
}

} // namespace gelmira::cli

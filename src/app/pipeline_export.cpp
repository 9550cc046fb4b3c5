/*
 * Runs the antibody-screen export for a result, passing it the two copy folders, the XML
 * destination and the Base.txt template from the settings.
 */
#include "app/pipeline.h"
#include "export/screen_export.h"

namespace gelmira {

void exportScreens(StationState& state) {
    const Settings& s = state.settings;
    // An empty Dest_Valorigen switches the export off: nothing is read or moved.
    if (s.Dest_Valorigen.empty())
        return;
    exportAntibodyScreens({.dest = s.destFolder(),
                           .dest2 = s.dest2Folder(),
                           .valorigen = s.folder(s.Dest_Valorigen),
                           .templateFile = s.homeFile("Base.txt")});
}

} // namespace gelmira

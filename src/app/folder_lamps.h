#pragma once

#include "app/station_state.h"

#include <filesystem>

namespace gelmira {

// The folder lamp rule: a missing folder switches the lamp off (its enabled
// flag unchanged); a writable one enables it and switches it on; one that
// exists but takes no new file disables it (its value unchanged).
void updateFolderLamp(LampState& lamp, const std::filesystem::path& folder);

// Updates the six lamps from the current settings, in order Source, Dest (under
// the program's folder), Images_Source, ImageDest, QCDest, QCReportDest, and
// tells the observer about each.
void updateFolderLamps(StationState& state);

// True when all six lamps are enabled and on.
bool allFolderLampsOn(const StationState& state);

} // namespace gelmira

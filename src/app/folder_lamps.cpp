/*
 * Sets the stored folder lamps from the current settings, reports each one to the observer, and
 * lets allFolderLampsOn read them back. A lamp's enabled and on flags change separately, depending
 * on whether the folder is missing, writable or read-only.
 */
#include "app/folder_lamps.h"

#include "platform/folder_reach.h"
#include "platform/housekeeping.h"

namespace gelmira {

namespace fs = std::filesystem;

void updateFolderLamp(LampState& lamp, const fs::path& folder) {
    std::error_code ec;
    // An empty path counts as missing. The error code is ignored, so a failed check reads as no
    // directory.
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        lamp.on = false;
    } else if (isDirectoryWriteable(folder)) {
        lamp.enabled = true;
        lamp.on = true;
    } else {
        // on keeps its value, so a lamp that was on stays on but disabled, and allFolderLampsOn
        // then fails.
        lamp.enabled = false;
    }
}

void updateFolderLamps(StationState& state) {
    const Settings& s = state.settings;
    // Dest has no setting of its own; its null entry selects destFolder() instead of a configured
    // name.
    const std::pair<FolderLamp, const std::string*> folders[] = {
        {FolderLamp::Source, &s.Source},
        {FolderLamp::Dest, nullptr},
        {FolderLamp::ImagesSource, &s.Images_Source},
        {FolderLamp::ImageDest, &s.ImageDest},
        {FolderLamp::QCDest, &s.QCDest},
        {FolderLamp::QCReportDest, &s.QCReportDest},
    };
    for (const auto& [which, configured] : folders) {
        // The lamps array is indexed by the enum's value.
        LampState& lamp = state.lamps[size_t(which)];
        // A share that is not mounted is off, even though its empty mount
        // point is there.
        if (configured && !configured->empty() && !folderReachable(s, *configured))
            lamp.on = false;
        else
            updateFolderLamp(lamp, configured ? s.folder(*configured) : s.destFolder());
        // Each lamp is reported even when it did not change.
        if (state.observer)
            state.observer->folderLampChanged(which, lamp);
    }
}

bool allFolderLampsOn(const StationState& state) {
    // Checks every stored lamp, whatever last set it.
    for (const auto& lamp : state.lamps)
        if (!lamp.enabled || !lamp.on)
            return false;
    return true;
}

} // namespace gelmira

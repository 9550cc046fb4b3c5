#include "app/folder_lamps.h"

#include "platform/housekeeping.h"

namespace gelmira {

namespace fs = std::filesystem;

void updateFolderLamp(LampState& lamp, const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        lamp.on = false;
    } else if (isDirectoryWriteable(folder)) {
        lamp.enabled = true;
        lamp.on = true;
    } else {
        lamp.enabled = false;
    }
}

void updateFolderLamps(StationState& state) {
    const Settings& s = state.settings;
    const std::pair<FolderLamp, fs::path> folders[] = {
        {FolderLamp::Source, s.folder(s.Source)},
        {FolderLamp::Dest, s.destFolder()},
        {FolderLamp::ImagesSource, s.folder(s.Images_Source)},
        {FolderLamp::ImageDest, s.folder(s.ImageDest)},
        {FolderLamp::QCDest, s.folder(s.QCDest)},
        {FolderLamp::QCReportDest, s.folder(s.QCReportDest)},
    };
    for (const auto& [which, folder] : folders) {
        LampState& lamp = state.lamps[size_t(which)];
        updateFolderLamp(lamp, folder);
        if (state.observer)
            state.observer->folderLampChanged(which, lamp);
    }
}

bool allFolderLampsOn(const StationState& state) {
    for (const auto& lamp : state.lamps)
        if (!lamp.enabled || !lamp.on)
            return false;
    return true;
}

} // namespace gelmira

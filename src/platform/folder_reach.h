#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <string>

namespace gelmira {

// True when `folder` is a mount point (a file system, or a bound folder, is
// mounted on it).
bool isMountPoint(const std::filesystem::path& folder);

// Whether a configured folder can be used now: it exists as a folder and, when
// it is a Windows share path ("\\host\share\rest", mounted under UNCRoot),
// the share's folder UNCRoot/host/share is a mount point. An empty
// mount point is a share that is down, not an empty folder.
bool folderReachable(const Settings& settings, const std::string& configured);

// The share folder (UNCRoot/host/share) of a configured "\\host\share\rest";
// empty for a folder that is not a Windows share (and on Windows, which
// reaches shares itself).
std::filesystem::path shareFolder(const Settings& settings, const std::string& configured);

} // namespace gelmira

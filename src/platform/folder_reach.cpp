/*
 * Decides whether a configured folder can be used now, and on Linux whether the Windows share
 * under it is really mounted. folderReachable checks that the folder exists, shareFolder maps
 * "\\host\share\rest" to UNCRoot/host/share, and isMountPoint tests that folder against its
 * parent's device and then against the table that listedAsMountPoint reads. On Windows every share
 * counts as mounted.
 */
#include "platform/folder_reach.h"

#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace gelmira {

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// Mount points are written with blanks, tabs, newlines and backslashes as
// octal escapes ("\040").
std::string unescapeMountPath(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash becomes one byte only when three octal digits follow it: "\040" is read in
        // base 8 as 32, a blank, and the loop skips the digits. Any other backslash is kept.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(char(std::stoi(digits, nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool listedAsMountPoint(const fs::path& folder) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        // The mount point is the fifth blank-separated field of a mountinfo line, and a line too
        // short to hold it is skipped.
        if (fields >> id >> parent >> device >> root >> mountPoint &&
            fs::path(unescapeMountPath(mountPoint)) == folder)
            return true;
    }
    return false;
}
#endif

} // namespace

bool isMountPoint(const fs::path& folder) {
#ifdef _WIN32
    (void)folder;
    return true;
#else
    std::error_code ec;
    // Links are resolved first, so both the parent check and the table check see the real folder.
    // A folder that cannot be resolved is no mount point.
    const fs::path canonical = fs::canonical(folder, ec);
    if (ec)
        return false;
    struct stat self {
    }, parent{};
    if (::stat(canonical.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    if (::stat(canonical.parent_path().c_str(), &parent) != 0)
        return false;
    // Another device is a mount; a folder bound onto another of the same file
    // system shows only in the mount table.
    return self.st_dev != parent.st_dev || canonical == canonical.root_path() ||
           listedAsMountPoint(canonical);
#endif
}

fs::path shareFolder(const Settings& settings, const std::string& configured) {
#ifdef _WIN32
    (void)settings;
    (void)configured;
    return {};
#else
    std::string path = configured;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.size() < 3 || path[0] != '/' || path[1] != '/')
        return {};
    // For example, "\\srv\lab\data" becomes "srv/lab/data", and its first two parts give
    // UNCRoot/srv/lab. "\\srv" and "\\srv\" have no share part and give an empty path.
    const fs::path relative = fs::path(path.substr(2)).lexically_normal();
    auto part = relative.begin();
    if (part == relative.end() || part->empty())
        return {};
    const fs::path host = *part++;
    if (part == relative.end() || part->empty())
        return {};
    return fs::path(settings.UNCRoot) / host / *part;
#endif
}

bool folderReachable(const Settings& settings, const std::string& configured) {
    std::error_code ec;
    const fs::path folder = settings.folder(configured);
    if (configured.empty() || !fs::is_directory(folder, ec))
        return false;
    const fs::path share = shareFolder(settings, configured);
    return share.empty() || isMountPoint(share);
}

} // namespace gelmira

#include "platform/settings.h"

#include "platform/paths.h"

namespace gelmira {

std::filesystem::path Settings::folder(const std::string& configured) const {
    std::filesystem::path path = hostPath(configured, UNCRoot);
    // The program's folder is its working folder: a relative folder lies under
    // it wherever the program was started from.
    if (!path.empty() && path.is_relative() && !home.empty())
        return home / path;
    return path;
}

std::filesystem::path Settings::destFolder() const {
    return underHome(home, Dest);
}

std::filesystem::path Settings::dest2Folder() const {
    return underHome(home, Dest2);
}

std::filesystem::path Settings::homeFile(const std::string& relative) const {
    return underHome(home, relative);
}

} // namespace gelmira

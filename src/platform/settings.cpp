#include "platform/settings.h"

#include "platform/paths.h"

namespace gelmira {

std::filesystem::path Settings::folder(const std::string& configured) const {
    return hostPath(configured, UNCRoot);
}

std::filesystem::path Settings::destFolder() const { return underHome(home, Dest); }

std::filesystem::path Settings::dest2Folder() const { return underHome(home, Dest2); }

std::filesystem::path Settings::homeFile(const std::string& relative) const {
    return underHome(home, relative);
}

} // namespace gelmira

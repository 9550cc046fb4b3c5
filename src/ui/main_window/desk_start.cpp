/*
 * Resolves the program's home folder from the command line, falling back to the executable's
 * folder.
 */
#include "ui/main_window/desk_start.h"

#include "platform/paths.h"

#include <QStringList>

namespace gelmira {

namespace fs = std::filesystem;

fs::path deskHome(const QStringList& arguments, const QString& executableFolder) {
    fs::path home = fromQString(executableFolder);
    // Index 0 is the program itself; when several home options appear the last one wins, and a
    // trailing --home with no value is ignored.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--home") && i + 1 < arguments.size())
            home = fromQString(arguments[++i]);
        else if (arguments[i].startsWith(QLatin1String("--home=")))
            home = fromQString(arguments[i].mid(7));
    }
    std::error_code ec;
    const fs::path absolute = fs::absolute(home, ec);
    // If making the path absolute fails, it is returned as given.
    return ec ? home : absolute;
}

} // namespace gelmira

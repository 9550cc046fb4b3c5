#pragma once

#include <QStringList>
#include <filesystem>

namespace gelmira {

// The program folder named by "--home DIR" (or "--home=DIR") among the
// arguments, else the executable's folder; made absolute.
std::filesystem::path deskHome(const QStringList& arguments, const QString& executableFolder);

} // namespace gelmira

#pragma once

#include <QString>
#include <filesystem>
#include <optional>

namespace gelmira {

class InstanceLock;

// The program folder named by "--home DIR" (or "--home=DIR") among the
// arguments, else the executable's folder; made absolute.
std::filesystem::path deskHome(const QStringList& arguments, const QString& executableFolder);

// Takes the program folder's lock. The message for the operator when it cannot
// be taken: another station polls this folder, or the folder refuses the lock
// file.
std::optional<QString> lockProblem(InstanceLock& lock, const std::filesystem::path& home);

} // namespace gelmira

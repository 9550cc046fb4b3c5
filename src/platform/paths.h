#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace gelmira {

namespace fs = std::filesystem;

// A folder or file as written in config.ini, made usable on this platform:
// "\" and "/" both separate folders; on Linux a UNC path "\\host\share\rest"
// becomes <uncRoot>/host/share/rest (the lab mounts its Windows shares there).
fs::path hostPath(std::string_view configured, const fs::path& uncRoot);

// `Dest` and `Dest2` are appended to the program's folder ("\Dest" -> <home>/Dest).
fs::path underHome(const fs::path& home, std::string_view configured);

// A name built from result-file data, made safe to use as one file name:
// path separators, ".." and control characters (a NUL would cut the name
// short) become "_", so it names one whole file inside its folder.
std::string safeFileName(std::string_view name);

// True when a name from a result file would reach outside its folder or
// holds a control character, so it cannot name a file there as it stands.
bool namesAnotherFolder(std::string_view name);

} // namespace gelmira

class QString;

namespace gelmira {

// The one conversion between a file-system path and Qt's QString: file names
// are bytes on Linux (not always UTF-8) and UTF-16 on Windows, and both ways
// keep every byte.
QString toQString(const fs::path& path);
fs::path fromQString(const QString& path);

} // namespace gelmira

#include "platform/log_file.h"

#include "platform/files.h"

#include <string>

namespace gelmira {

// CR LF ends each line, as in Windows text files, on every platform.
void logLine(const std::filesystem::path& where, std::string_view message) {
    std::string line(message);
    line += "\r\n";
    appendToFile(where, line);
}

} // namespace gelmira

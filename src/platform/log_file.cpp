#include "platform/log_file.h"

#include "platform/errors.h"

#include <fstream>

namespace gelmira {

void logLine(const std::filesystem::path& where, std::string_view message) {
    std::ofstream out(where, std::ios::binary | std::ios::app);
    if (!out)
        throw GelmiraError("Cannot open file " + where.string());
    out.write(message.data(), std::streamsize(message.size()));
    out.write("\r\n", 2);
    out.flush();
    if (!out)
        throw GelmiraError("Cannot write file " + where.string());
}

} // namespace gelmira

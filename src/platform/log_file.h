#pragma once

#include <filesystem>
#include <string_view>

namespace gelmira {

// Appends the message and CR LF to the file (created when missing), opening and
// closing it on every call so other programs always see whole lines.
// Throws GelmiraError naming the file and the system's reason when it cannot
// be written; a failed append leaves no half line.
void logLine(const std::filesystem::path& where, std::string_view message);

} // namespace gelmira

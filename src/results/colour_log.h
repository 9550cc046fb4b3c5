#pragma once

#include "results/current_result.h"

#include <filesystem>
#include <string>

namespace gelmira {

// log/color_log.txt: a trace of the cassette state at fixed points of the
// run, written only when color_log is on. The tag names the point.
std::filesystem::path colourLogFile(const std::filesystem::path& home);

// One line of the colour log; withField7 adds the cassette's latched field 7.
std::string colourLogLine(const std::string& tag, const CurrentResult& current,
                          const std::string& resultFileName, bool withField7 = false);

} // namespace gelmira

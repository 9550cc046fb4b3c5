#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira::bench {

// A patient's ABO/RhD result file (sample S<n>, patient P<n>) with one
// cassette whose photograph is 000001AB01.jpg, as the instrument writes it.
std::vector<std::string> sampleResultLines(int n);

// Writes the lines with CR LF endings and dates the file 10 seconds back, so
// the intake finds it settled.
void writeSampleResult(const std::filesystem::path& file, const std::vector<std::string>& lines);

} // namespace gelmira::bench

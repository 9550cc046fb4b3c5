#pragma once

#include <filesystem>

namespace gelmira {

// Judges the tube-3 screening cells of the QC log together: for every
// "0.8-Surg1" record of tube 3 directly followed by the "0.8-Surg2" and
// "0.8-Surg3" records of tube 3, the group is valid when some cells react and
// others do not (results read by their first digit). The three verdicts
// ("Check2") become "NOK" for an invalid group and "OK" for a valid one.
// Returns true when a group was invalid (the red button must show).
// Throws ConversionError when a result of a judged group does not start with a
// digit; the log is then left as it was.
bool checkScreeningCells(const std::filesystem::path& log);

} // namespace gelmira

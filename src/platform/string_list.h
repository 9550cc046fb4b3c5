#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gelmira {

// True when every character is a decimal digit; the empty text counts as numeric.
bool isNumeric(std::string_view text);

// How many characters of the text equal `c`.
int occurrencesOfChar(std::string_view text, char c);

// Sorts without regard to letter case and drops repeats (of entries that differ
// only in case one remains). The list is changed in place.
void noDup(std::vector<std::string>& list);

} // namespace gelmira

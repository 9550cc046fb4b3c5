/*
 * Small text-list helpers; noDup sorts case-blind with compareNoCase, then removes neighbouring
 * repeats.
 */
#include "platform/string_list.h"

#include "platform/text.h"

#include <algorithm>

namespace gelmira {

bool isNumeric(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int occurrencesOfChar(std::string_view text, char c) {
    return static_cast<int>(std::count(text.begin(), text.end(), c));
}

void noDup(std::vector<std::string>& list) {
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return compareNoCase(a, b) < 0;
    });
    // std::unique only drops adjacent repeats, so the sort must come first; stability keeps the
    // earliest spelling, e.g. {"b","A","a"} becomes {"A","b"}.
    auto last =
        std::unique(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
            return compareNoCase(a, b) == 0;
        });
    list.erase(last, list.end());
}

} // namespace gelmira

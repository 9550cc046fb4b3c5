/*
 * Builds every record from a field count and (number, text) pairs joined by '|', so n fields give
 * n-1 separators. The defaults make one consistent sample: patient DUPONT, specimen S001, an ABO
 * result, and wells of cassette K00001 with lot 12340. Tests change only the arguments they are
 * about, with Well taking designated initialisers for M lines.
 */
#pragma once

// Small builders for result-file records with the right number of fields, so
// each test states only the fields it is about.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace gelmira::test {

// A record of `count` fields; `set` gives (field number, text) pairs, the rest is empty.
inline std::string record(char letter, int count,
                          std::initializer_list<std::pair<int, std::string>> set) {
    // Field numbers in set are 1-based and must lie in 1..count, since the index is not checked.
    // Setting field 1 would replace the letter.
    std::vector<std::string> fields(static_cast<std::size_t>(count));
    fields[0] = std::string(1, letter);
    for (const auto& [n, text] : set)
        fields[static_cast<std::size_t>(n - 1)] = text;
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? "|" : "") + fields[i];
    return out;
}

inline std::string hLine(const std::string& sender = "Acmegel^Vision^5.0^VISION-1") {
    return record('H', 14, {{2, "\\^&"}, {5, sender}, {12, "P"}, {13, "1"}, {14, "20240105"}});
}

inline std::string pLine(const std::string& name = "DUPONT^Jean", const std::string& pid = "P123",
                         const std::string& birth = "19800215", const std::string& sex = "M") {
    // 35 fields give 34 separators, the count hasRequiredSeparators accepts for P.
    return record('P', 35, {{2, "1"}, {3, pid}, {6, name}, {8, birth}, {9, sex}});
}

inline std::string oLine(const std::string& specimen = "S001",
                         const std::string& request = "ABO-RH^1") {
    return record('O', 31, {{2, "1"}, {3, specimen}, {5, request}, {16, "Blood"}});
}

inline std::string rLine(int seq = 1, const std::string& test = "ABO",
                         const std::string& flags = "", const std::string& mode = "Automatic",
                         const std::string& when = "20240105103000",
                         const std::string& instrument = "VISION-1") {
    // "^x" is appended to the test name, so "ABO" is written as "ABO^x".
    return record('R', 14,
                  {{2, std::to_string(seq)},
                   {3, test + "^x"},
                   {4, "A"},
                   {7, flags},
                   {11, mode},
                   {13, when},
                   {14, instrument}});
}

// Values for one M line. seq goes to field 2, name to field 3, cell to field 5 and grade to field
// 6. The well, cassette, lot and image go into the '^' components of field 4, around a fixed "AHG"
// and expiry date.
struct Well {
    int seq = 1;
    std::string name = "Anti-A";
    std::string well = "1";
    std::string cassette = "K00001";
    std::string lot = "12340";
    std::string image = "IMG001AB01.bmp";
    std::string cell = "";
    std::string grade = "40^^0^ok";
};

inline std::string mLine(const Well& w) {
    return record('M', 6,
                  {{2, std::to_string(w.seq)},
                   {3, w.name},
                   {4, "AHG^" + w.well + "^" + w.cassette + "^" + w.lot + "^20251231^" + w.image},
                   {5, w.cell},
                   {6, w.grade}});
}

inline std::string lLine() {
    return "L|1|N";
}

} // namespace gelmira::test

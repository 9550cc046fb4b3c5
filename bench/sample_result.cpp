/*
 * Builds the lines of one instrument result file for a sample number and writes them to disk for
 * the benches. sampleResultLines assembles a header, patient, order and result record, six M
 * records (one per well) and a closing L record, each through record(). writeSampleResult then
 * puts them into a file with CR LF endings and backdates its write time.
 */
#include "sample_result.h"

#include <chrono>
#include <fstream>
#include <utility>

namespace gelmira::bench {

namespace fs = std::filesystem;

namespace {

// A record of `fields` fields, empty but for those set (1-based).
std::string record(char letter, int fields, std::vector<std::pair<int, std::string>> set) {
    // Every field starts empty and the letter takes field 1, so the indices in `set` must lie in
    // 2..fields; with nothing set, record('L', 3, {}) gives "L||", the same text as the closing
    // line.
    std::vector<std::string> f(static_cast<size_t>(fields));
    f[0] = std::string(1, letter);
    for (auto& [n, text] : set)
        f[size_t(n - 1)] = text;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i)
        out += (i ? "|" : "") + f[i];
    return out;
}

} // namespace

std::vector<std::string> sampleResultLines(int n) {
    std::vector<std::string> lines{
        record('H', 14, {{2, "\\^&"}, {5, "Acmegel^Vision^5.0^VISION-1"}}),
        record('P', 35,
               {{2, "1"},
                {3, "P" + std::to_string(n)},
                {6, "MARTIN^Claire"},
                {8, "19750312"},
                {9, "F"}}),
        record('O', 31, {{2, "1"}, {3, "S" + std::to_string(n)}, {5, "ABO-RH^^"}}),
        record('R', 14,
               {{2, "1"},
                {3, "ABO^^"},
                {4, "A POS"},
                {11, "Automatic"},
                {13, "20261212101500"},
                {14, "VISION-1"}})};
    const char* wells[] = {"Anti-A", "Anti-B", "Anti-D", "Ctrl", "A1 cells", "B cells"};
    // Well w gets w+1 in field 2 and in field 4's second component, and its name from wells, so
    // the six M lines differ only there.
    for (int w = 0; w < 6; ++w)
        lines.push_back(record(
            'M', 6,
            {{2, std::to_string(w + 1)},
             {3, wells[w]},
             {4, "ABO-D^" + std::to_string(w + 1) + "^K0001^ABC1234501^20271231^000001AB01.jpg"},
             {6, "40^^40^"}}));
    lines.push_back("L||");
    return lines;
}

void writeSampleResult(const fs::path& file, const std::vector<std::string>& lines) {
    // Binary mode writes "\r\n" as it stands instead of letting a text stream translate line ends.
    std::ofstream out(file, std::ios::binary);
    for (const auto& line : lines)
        out << line << "\r\n";
    // Closing flushes the data first, so no later write moves the time just set.
    out.close();
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(10));
}

} // namespace gelmira::bench

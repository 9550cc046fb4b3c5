/*
 * Scans the QC log for three consecutive lines that hold the "0.8-Surg1", "0.8-Surg2" and
 * "0.8-Surg3" markers, all for tube 3. Each such group is judged by the first digit of its result
 * fields. The helpers read fields through splitQcLogLine, but the verdict is rewritten in place
 * through qcLogFieldSpans so the other bytes stay untouched. The whole log is read first and
 * written back only after every group has been judged.
 */
#include "qc/screening_check.h"

#include "platform/errors.h"
#include "platform/text.h"
#include "qc/qc_log.h"

#include <array>

namespace gelmira {

namespace {

constexpr size_t kTubeField = 5;     // "Tub"
constexpr size_t kResultField = 12;  // "Res Sub Test"
constexpr size_t kVerdictField = 17; // "Check2"

std::string field(const std::string& line, size_t index) {
    const std::vector<std::string> fields = splitQcLogLine(line);
    // A line with too few fields yields an empty text, which makes isTube3 false and skips the
    // group.
    return index < fields.size() ? fields[index] : std::string();
}

bool isTube3(const std::string& line) {
    return field(line, kTubeField).starts_with('3');
}

int firstDigit(const std::string& line) {
    const std::string result = field(line, kResultField);
    return toInt(result.substr(0, 1));
}

// Sets the verdict field to `verdict` when it holds a verdict, leaving the rest
// of the line exactly as it was written.
void setVerdict(std::string& line, const std::string& verdict) {
    const auto spans = qcLogFieldSpans(line);
    if (spans.size() <= kVerdictField)
        return;
    const auto [begin, end] = spans[kVerdictField];
    const std::string current = toUpperAscii(line.substr(begin, end - begin));
    // The comparison ignores case, so "ok" or "Nok" is replaced too; any other content stays.
    if (current == "OK" || current == "NOK")
        line.replace(begin, end - begin, verdict);
}

} // namespace

bool checkScreeningCells(const std::filesystem::path& logFile) {
    QcLogFile log = readQcLogFile(logFile);
    std::vector<std::string>& lines = log.lines;
    bool failed = false;
    // Every start index is tried; the bound keeps all three lines in range, and a log of fewer
    // than three lines gives no iteration.
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (!containsText(lines[i], "0.8-Surg1") || !containsText(lines[i + 1], "0.8-Surg2") ||
            !containsText(lines[i + 2], "0.8-Surg3"))
            continue;
        if (!isTube3(lines[i]) || !isTube3(lines[i + 1]) || !isTube3(lines[i + 2]))
            continue;
        const std::array<int, 3> r{firstDigit(lines[i]), firstDigit(lines[i + 1]),
                                   firstDigit(lines[i + 2])};
        // Example: digits 0, 2, 0 are mixed and give OK; 1, 3, 2 are all positive and give NOK; 0,
        // 0, 0 gives NOK.
        const bool allNegative = r[0] == 0 && r[1] == 0 && r[2] == 0;
        const bool allPositive = r[0] > 0 && r[1] > 0 && r[2] > 0;
        const bool invalid = allNegative || allPositive;
        for (size_t k = i; k < i + 3; ++k)
            setVerdict(lines[k], invalid ? "NOK" : "OK");
        failed = failed || invalid;
    }
    writeQcLogFile(logFile, log);
    return failed;
}

} // namespace gelmira

#pragma once

#include "platform/text_table.h"
#include "results/current_result.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira {

// The QC log "QC/log.txt" holds one record per graded cassette column of a QC
// result: 18 fields joined by ",". The audit view saves it in its spreadsheet
// form (20 fields, empty fields as "", quoted when holding a quote or comma),
// so both forms live in one file.

inline constexpr int kQcRecordFields = 18;
inline constexpr int kQcViewFields = 20; // + "Action" and "User"

// Titles of the audit view's columns; a line saved from the view starts with
// the title row.
const std::vector<std::string>& qcLogTitles();

// The result date-time of the QC record, day/month/year hour:minute:second,
// built from RDT (yyyyMMddhhnnss) keeping the digits each part has there.
std::string rdText(const std::string& RDT);

// A "0" goes in front of a date whose first "/" is its second character (a
// one-digit day), so every record starts with a two-digit day.
std::string withTwoDigitDay(const std::string& text);

// A reaction grade cut before its first "+" ("4+" is logged "4").
std::string cutBeforePlus(const std::string& grade);

// The target and verdict of one column's comparison; empty when no target
// title matched the column's test.
struct QcVerdict {
    std::string QCValue2; // the target compared with
    std::string QCFlag2;  // "OK" or "NOK"
    bool operator==(const QcVerdict&) const = default;
};

// The 18-field record of cassette column `column` (1 to 6) of the result.
std::string qcRecordLine(const CurrentResult& result, const std::string& RDText, int column,
                         const QcVerdict& verdict);

// The line of "QC/QC_NOK_log.txt" for a failed comparison.
std::string outOfRangeLine(const std::string& timeStamp, const std::string& user,
                           const CurrentResult& result, const std::string& QCFlag2);

// Splits a line of the log into its fields, double-quote aware ("" inside a
// quoted field is one quote). A plain record gives 18 fields, a line saved from
// the view 20.
std::vector<std::string> splitQcLogLine(std::string_view line);

// Where each field of a line lies, as [begin, end) of its raw text (quotes included).
std::vector<std::pair<size_t, size_t>> qcLogFieldSpans(std::string_view line);

// One line in the view-saved form.
std::string viewSavedLine(const std::vector<std::string>& fields);

// True for the title row the audit view stores with the records.
bool isQcLogTitleLine(std::string_view line);

// The lines of a log file and whether it started with a UTF-8 byte-order mark,
// so rewriting it keeps the encoding it was read in.
struct QcLogFile {
    std::vector<std::string> lines;
    bool utf8Bom = false;
};
QcLogFile readQcLogFile(const std::filesystem::path& file);
// Replaces the file (through a temporary file, never half-written).
void writeQcLogFile(const std::filesystem::path& file, const QcLogFile& log);

// The lines sorted without regard to case, lines equal but for case kept once,
// empty lines dropped; a stored title line stays first.
std::vector<std::string> tidiedQcLogLines(std::vector<std::string> lines);

// Tidies the log file in place (rewritten only when that changed it). A
// missing file is left missing.
void tidyQcLogFile(const std::filesystem::path& file);
// The tidy log as the station last wrote or read it, so that the tidying after
// the next QC cassette only merges the lines appended since: a big log then
// costs a read and a write, not a sort.
struct QcLogTidyCache {
    std::filesystem::path file;
    std::string bytes; // the whole file, tidy, lines ended by CR LF
    std::vector<size_t> lineStarts;
    bool utf8Bom = false;
    bool valid = false;
};
void tidyQcLogFile(const std::filesystem::path& file, QcLogTidyCache& cache);

// The same, giving the tidy file's text ("" for a missing file).
std::string readTidiedQcLogText(const std::filesystem::path& file);

// The log as a table of 20 columns (both line forms in the same columns), one
// row per line in file order.
TextTable loadQcLogTable(const std::filesystem::path& file);

} // namespace gelmira

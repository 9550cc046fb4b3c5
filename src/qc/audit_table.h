#pragma once

#include <QColor>
#include <QDate>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gelmira {

// One record of the QC log as the audit view shows it: the line exactly as it
// stands in the file (an Action edit finds it again by this text) and its 20
// fields, both line forms in the same columns.
class QcRecord {
public:
    QcRecord() = default;
    explicit QcRecord(std::string line);

    const std::string& line() const { return line_; }
    // Field `column` (0 to 19); "" for a field the line does not have.
    std::string_view field(size_t column) const;
    std::vector<std::string> fields() const;

    // The date and time of column 0 as yyyyMMddhhmmss, for sorting and ranges.
    static constexpr int64_t kNoDate = -1;         // the cell is empty
    static constexpr int64_t kUnreadableDate = -2; // the cell holds no date
    int64_t when() const { return when_; }

private:
    std::string line_;
    std::string unquoted_;              // the fields' texts when the line has quoted fields
    std::array<uint32_t, 21> bounds_{}; // field i is [bounds_[i], bounds_[i+1]-1)
    uint8_t count_ = 0;
    int64_t when_ = kNoDate;
};

// Reads "dd/MM/yyyy hh:nn:ss" (also one-digit day and month, time optional) as
// yyyyMMddhhmmss; kNoDate for an empty text, kUnreadableDate otherwise.
int64_t qcDateKey(std::string_view text);

// Every record of the log file in file order: empty lines and the title line
// the view once stored are no records. A missing file has none. Throws
// GelmiraError naming the file when it cannot be read.
std::vector<QcRecord> loadQcRecords(const std::filesystem::path& file);
// The same from the log's text.
std::vector<QcRecord> qcRecords(std::string_view logText);

// The audit view's columns.
inline constexpr size_t kAuditColumns = 20;
inline constexpr size_t kActionColumn = 18;
inline constexpr size_t kUserColumn = 19;
inline constexpr size_t kK7IdColumn = 6;

// Titles and widths (pixels; 0 hidden, -1 the default) of the opened view, and
// of the view after a date-range selection.
enum class AuditLayout { Opened, DateRange };
const std::array<std::string, kAuditColumns>& auditTitles(AuditLayout layout);
const std::array<int, kAuditColumns>& auditWidths(AuditLayout layout);

// The columns that offer a filter list: InstrID, OID, Lot, Tub, Test (8), Test (11).
inline constexpr std::array<size_t, 6> kFilterColumns{1, 2, 3, 5, 8, 11};

// The distinct values of a column over the records, one empty entry added, sorted.
std::vector<std::string> filterValues(const std::vector<QcRecord>& records, size_t column);

// Row banding: the two colours and the one a row takes. The colour switches
// whenever the cassette (K7ID) differs from the row before and carries over to
// the next opening, so it lives in the station.
inline const QColor kBandWhite{Qt::white};
inline const QColor kBandCaption{215, 228, 242}; // gradient inactive caption
inline const QColor kVerdictOk{0, 255, 0};       // lime
inline const QColor kVerdictFailed{255, 0, 0};

// One flag per row in the given order (true: the caption colour), starting from
// `captionColour` and leaving there the colour of the last row.
std::vector<uint8_t> bandRows(const std::vector<QcRecord>& records, bool& captionColour);

// The same one row at a time, for rows not kept together.
class RowBanding {
public:
    explicit RowBanding(bool& captionColour) : caption_(captionColour) {}
    // The flag of the next row.
    bool next(const QcRecord& record);

private:
    bool& caption_;
    std::string cassette_;
    bool first_ = true;
};

// The colour of the verdict cells: column 9 by "Check1" (16), column 12 "Res Sub
// Test" by "Check2" (17): lime when exactly "OK", red otherwise. Nothing for
// other columns.
std::optional<QColor> verdictColour(const QcRecord& record, size_t column);

// Stable sort by the date of column 0, empty and unreadable dates first.
void sortByDate(std::vector<QcRecord>& records, std::vector<uint8_t>* bands = nullptr);

// Keeps the records whose date lies within [from 00:00:00, to 23:59:59]; an
// empty date cell stays. Going through the rows in order, an unreadable date
// stops the selection: the rows before it are selected, the rest stay, and the
// message is returned.
std::optional<std::string> keepDateRange(std::vector<QcRecord>& records,
                                         std::vector<uint8_t>& bands, const QDate& from,
                                         const QDate& to);

// The platform's message for a date cell that is not a date and time.
std::string unreadableDateMessage(std::string_view text);

} // namespace gelmira

/*
 * Turns QC log lines into records for the audit view and supplies the view's column data: titles,
 * widths, filter lists, band colours and verdict colours. Each QcRecord keeps its line, splits it
 * once into up to twenty field offsets and parses column 0 into a sortable yyyyMMddhhmmss key when
 * it is built. sortByDate and keepDateRange work only on that key and reorder or trim an optional
 * band vector together with the records, so the bands must stay index-aligned with them.
 */
#include "qc/audit_table.h"

#include "platform/files.h"
#include "platform/text.h"
#include "qc/qc_log.h"

#include <algorithm>
#include <unordered_set>

namespace gelmira {

namespace {

// Reads up to `maxDigits` digits at `pos`; -1 when there is none.
int readNumber(std::string_view text, size_t& pos, size_t maxDigits) {
    int value = 0;
    size_t digits = 0;
    // The digit cap stops a long run from being read as one number: with maxDigits 2, "123" gives
    // 12 and leaves pos on "3", which the caller's next expect or length check then rejects.
    while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

int64_t qcDateKey(std::string_view text) {
    size_t pos = 0;
    // Blanks around the text are ignored, so a cell of blanks only counts as empty and gives
    // kNoDate.
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    size_t end = text.size();
    while (end > pos && text[end - 1] == ' ')
        --end;
    text = text.substr(0, end);
    if (pos == text.size())
        return QcRecord::kNoDate;
    // Day and month take one or two digits, and the year must be exactly four, judged by how far
    // pos moved. QDate::isValid then rejects dates such as 31/02/2024.
    const int day = readNumber(text, pos, 2);
    const bool dateOk = day >= 0 && expect(text, pos, '/');
    const int month = dateOk ? readNumber(text, pos, 2) : -1;
    const bool yearOk = month >= 0 && expect(text, pos, '/');
    const size_t yearStart = pos;
    const int year = yearOk ? readNumber(text, pos, 4) : -1;
    if (year < 0 || pos - yearStart != 4 || !QDate::isValid(year, month, day))
        return QcRecord::kUnreadableDate;
    int hour = 0, minute = 0, second = 0;
    // The time is optional. When present it follows one or more blanks and has a one- or two-digit
    // hour and exactly two minute digits, optionally followed by ':' and exactly two second
    // digits. Nothing may come after it.
    if (pos < text.size()) {
        if (text[pos] != ' ')
            return QcRecord::kUnreadableDate;
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        hour = readNumber(text, pos, 2);
        const size_t minuteStart = pos + 1;
        minute = hour >= 0 && expect(text, pos, ':') ? readNumber(text, pos, 2) : -1;
        if (minute < 0 || pos - minuteStart != 2)
            return QcRecord::kUnreadableDate;
        if (pos < text.size()) {
            const size_t secondStart = pos + 1;
            second = expect(text, pos, ':') ? readNumber(text, pos, 2) : -1;
            if (second < 0 || pos - secondStart != 2 || pos != text.size())
                return QcRecord::kUnreadableDate;
        }
        if (hour > 23 || minute > 59 || second > 59)
            return QcRecord::kUnreadableDate;
    }
    // Example: "5/3/2024 9:07" gives 20240305 * 1000000 + 9 * 10000 + 7 * 100 = 20240305090700. A
    // date without a time ends in 000000.
    return ((int64_t(year) * 100 + month) * 100 + day) * 1000000 + hour * 10000 + minute * 100 +
           second;
}

// A line without quotes is split by offsets into line_ itself. A quoted line is unquoted field by
// field into unquoted_, with each field followed by a comma. Both forms therefore share one rule:
// field i ends one byte before bounds_[i + 1].
QcRecord::QcRecord(std::string line) : line_(std::move(line)) {
    const std::string_view text(line_);
    if (text.find('"') == std::string_view::npos) {
        size_t begin = 0;
        while (count_ < kAuditColumns) {
            bounds_[count_++] = uint32_t(begin);
            const size_t comma = text.find(',', begin);
            if (comma == std::string_view::npos) {
                // With no comma left, the end marker is set one past the line's end, as if a comma
                // followed. For "a,b" the bounds are 0, 2, 4, and field 1 is substr(2, 4 - 2 - 1)
                // = "b".
                begin = text.size() + 1;
                break;
            }
            begin = comma + 1;
        }
        // bounds_ has 21 slots, so this closing offset fits after twenty fields. After the cap it
        // is one past the comma that ends field 19, and any further text cannot be reached through
        // field().
        bounds_[count_] = uint32_t(begin);
    } else {
        for (const auto& [begin, end] : qcLogFieldSpans(text)) {
            if (count_ == kAuditColumns)
                break;
            bounds_[count_++] = uint32_t(unquoted_.size());
            unquoted_ += splitQcLogLine(text.substr(begin, end - begin)).front();
            unquoted_ += ',';
        }
        bounds_[count_] = uint32_t(unquoted_.size());
    }
    when_ = qcDateKey(field(0));
}

std::string_view QcRecord::field(size_t column) const {
    if (column >= count_)
        return {};
    // unquoted_ is non-empty exactly when the quoted path ran, because that path always appends at
    // least one comma.
    const std::string_view source = unquoted_.empty() ? std::string_view(line_) : unquoted_;
    return source.substr(bounds_[column], bounds_[column + 1] - bounds_[column] - 1);
}

std::vector<std::string> QcRecord::fields() const {
    std::vector<std::string> all;
    all.reserve(kAuditColumns);
    for (size_t c = 0; c < kAuditColumns; ++c)
        all.emplace_back(field(c));
    return all;
}

std::vector<QcRecord> qcRecords(std::string_view logText) {
    const std::vector<std::string_view> lines = splitLineViews(logText);
    std::vector<QcRecord> records;
    records.reserve(lines.size());
    for (std::string_view line : lines)
        if (!line.empty() && !isQcLogTitleLine(line))
            records.emplace_back(std::string(line));
    return records;
}

std::vector<QcRecord> loadQcRecords(const std::filesystem::path& file) {
    if (!fileExists(file))
        return {};
    return qcRecords(readFileBytes(file));
}

const std::array<std::string, kAuditColumns>& auditTitles(AuditLayout layout) {
    static const std::array<std::string, kAuditColumns> opened{
        "Date Time", "InstrID", "OID",    "Lot",    "QCperdate", "Tub",          "K7ID",
        "K7Lot",     "Test",    "Res",    "col.",   "Test",      "Res Sub Test", "Com Test",
        "QC Val",    "QCVal2",  "Check1", "Check2", "Action",    "User"};
    static const std::array<std::string, kAuditColumns> dateRange{
        "Date Time", "InstrID", "OID",    "Lot",    "QCperdate", "Tub", "K7ID",
        "K7Lot",     "Te",      "Re",     "c",      "Testco",    "Res", "ComTest",
        "QCVal",     "QCVal",   "Check1", "Check2", "Action",    "User"};
    return layout == AuditLayout::Opened ? opened : dateRange;
}

const std::array<int, kAuditColumns>& auditWidths(AuditLayout layout) {
    static const std::array<int, kAuditColumns> opened{126, -1, 116, 35, -1, 35, 45, 45, 0,   0,
                                                       35,  -1, 35,  -1, 0,  0,  0,  0,  170, -1};
    static const std::array<int, kAuditColumns> dateRange{
        126, -1, 116, 51, -1, 51, 45, 45, 0, 0, 51, -1, 35, -1, 0, 0, 0, 0, 170, -1};
    return layout == AuditLayout::Opened ? opened : dateRange;
}

std::vector<std::string> filterValues(const std::vector<QcRecord>& records, size_t column) {
    // The set is seeded with an empty view, so every list starts with "" after sorting. Records
    // that lack the column add the same empty value, which merges into it.
    std::unordered_set<std::string_view> distinct{std::string_view()};
    for (const QcRecord& record : records)
        distinct.insert(record.field(column));
    std::vector<std::string> values(distinct.begin(), distinct.end());
    std::sort(values.begin(), values.end());
    return values;
}

bool RowBanding::next(const QcRecord& record) {
    const std::string_view cassette = record.field(kK7IdColumn);
    // The first row keeps the incoming colour; after that the colour flips only when K7ID differs
    // from the row before. Example: starting from false, K7IDs A, A, B, C give false, false, true,
    // false.
    if (!first_ && cassette != cassette_)
        caption_ = !caption_;
    first_ = false;
    cassette_ = cassette;
    return caption_;
}

std::vector<uint8_t> bandRows(const std::vector<QcRecord>& records, bool& captionColour) {
    std::vector<uint8_t> bands;
    bands.reserve(records.size());
    RowBanding banding(captionColour);
    for (const QcRecord& record : records)
        bands.push_back(banding.next(record));
    return bands;
}

std::optional<QColor> verdictColour(const QcRecord& record, size_t column) {
    if (column == 9)
        return record.field(16) == "OK" ? kVerdictOk : kVerdictFailed;
    if (column == 12)
        return record.field(17) == "OK" ? kVerdictOk : kVerdictFailed;
    return std::nullopt;
}

void sortByDate(std::vector<QcRecord>& records, std::vector<uint8_t>* bands) {
    // Sorting (date, position) pairs in place is stable and far quicker on a
    // big log than sorting positions through the records.
    std::vector<std::pair<int64_t, uint32_t>> order(records.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = {records[i].when(), i};
    // Pairs compare by date and then by position, and positions are unique, so rows with equal
    // dates keep their input order. kUnreadableDate (-2) sorts before kNoDate (-1), and both sort
    // before any real date.
    std::sort(order.begin(), order.end());
    std::vector<QcRecord> sorted;
    sorted.reserve(records.size());
    std::vector<uint8_t> sortedBands;
    for (const auto& [when, i] : order) {
        sorted.push_back(std::move(records[i]));
        if (bands)
            sortedBands.push_back((*bands)[i]);
    }
    records = std::move(sorted);
    if (bands)
        *bands = std::move(sortedBands);
}

std::string unreadableDateMessage(std::string_view text) {
    return "'" + std::string(text) + "' is not a valid date and time";
}

std::optional<std::string> keepDateRange(std::vector<QcRecord>& records,
                                         std::vector<uint8_t>& bands, const QDate& from,
                                         const QDate& to) {
    // The bounds use the same form as when(). A range from 1/3/2024 to 31/3/2024 gives
    // 20240301000000 and 20240331235959, so both end days are included in full.
    const int64_t first =
        (int64_t(from.year()) * 10000 + from.month() * 100 + from.day()) * 1000000;
    const int64_t last =
        (int64_t(to.year()) * 10000 + to.month() * 100 + to.day()) * 1000000 + 235959;
    std::optional<std::string> failure;
    size_t kept = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        const int64_t when = records[r].when();
        bool keep = true;
        if (failure) {
            keep = true; // the selection stopped before this row
        } else if (when == QcRecord::kUnreadableDate) {
            failure = unreadableDateMessage(records[r].field(0));
        } else if (when != QcRecord::kNoDate) {
            keep = when >= first && when <= last;
        }
        if (keep) {
            if (kept != r) {
                records[kept] = std::move(records[r]);
                // bands may be shorter than records. Rows beyond its end move without a band, and
                // the final resize never lengthens it.
                if (r < bands.size())
                    bands[kept] = bands[r];
            }
            ++kept;
        }
    }
    records.resize(kept);
    bands.resize(std::min(bands.size(), kept));
    return failure;
}

} // namespace gelmira

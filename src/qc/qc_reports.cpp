/*
 * Builds report outputs from the rows the audit view shows. auditPdfDocument and auditXlsTable
 * both put the view's titles in row 0 and one row per record after it; the PDF also carries
 * colours and hidden columns. reportDate and freeReportFile give a dated file name that never
 * overwrites an earlier report. previousMonthOf and findExpiredLot serve the monthly report and
 * the lot-expiry check.
 */
#include "qc/qc_reports.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace gelmira {

std::string reportDate(const QDate& today) {
    // std::to_string pads nothing, so 5 March 2024 gives 5-3-2024.
    return std::to_string(today.day()) + "-" + std::to_string(today.month()) + "-" +
           std::to_string(today.year());
}

std::filesystem::path freeReportFile(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& extension) {
    std::filesystem::path file = folder / (stem + extension);
    for (int n = 2; n < 10000; ++n) {
        std::error_code ec;
        // symlink_status counts a link, even a dangling one, as a taken name. With "QC Report
        // 5-3-2024.pdf" taken, the next try is "QC Report 5-3-2024 (2).pdf"; once (9999) is also
        // taken, the loop ends and throws.
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
            return file;
        file = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    }
    throw GelmiraError("No free report file name in " + folder.string());
}

PdfTableDocument auditPdfDocument(const AuditRows& rows, const std::string& header,
                                  const std::string& footer) {
    PdfTableDocument document;
    const auto& titles = auditTitles(rows.layout);
    document.table.appendRow({titles.begin(), titles.end()});
    for (size_t r = 0; r < rows.records.size(); ++r) {
        const QcRecord& record = rows.records[r];
        document.table.appendRow(record.fields());
        // Table row r+1 is record r because row 0 holds the titles. A bands vector shorter than
        // the records leaves the remaining rows unbanded.
        if (r < rows.bands.size() && rows.bands[r])
            document.rowColours[r + 1] = kBandCaption;
        for (size_t column : {size_t(9), size_t(12)})
            document.cellColours[{r + 1, column}] = *verdictColour(record, column);
    }
    // The view's hidden columns stay hidden; on paper the texts decide the
    // widths, so identifiers are not broken inside the view's narrow columns.
    const auto& widths = auditWidths(rows.layout);
    // A width of -1 lets the text decide the width; only columns whose view width is 0 are hidden.
    document.columnWidths.assign(widths.size(), -1);
    for (size_t c = 0; c < widths.size(); ++c)
        if (widths[c] == 0) {
            document.hiddenColumns.insert(c);
            document.columnWidths[c] = 0;
        }
    document.header = header;
    document.footer = footer;
    document.title = "QC Report";
    document.company = "Orvenna";
    document.creator = "Tamsin";
    return document;
}

std::string viewReportHeader(const QDate& today) {
    return "QC report " + shortDate(today);
}

std::string lotReportHeader(const std::string& lot, const QDate& today) {
    return "QC report for Lot: " + lot + " - " + shortDate(today);
}

TextTable auditXlsTable(const AuditRows& rows) {
    TextTable table;
    const auto& titles = auditTitles(rows.layout);
    table.appendRow({titles.begin(), titles.end()});
    for (const QcRecord& record : rows.records)
        table.appendRow(record.fields());
    return table;
}

QDate previousMonthOf(const QDate& today) {
    // Going to day 1 first makes the result the first day of a month: 31 March 2024 gives 1
    // February 2024.
    return QDate(today.year(), today.month(), 1).addMonths(-1);
}

std::optional<size_t> findExpiredLot(const std::vector<QcRecord>& records, int delayDays,
                                     const QDateTime& now) {
    for (size_t r = 0; r < records.size(); ++r) {
        const std::string_view expiry = records[r].field(4);
        const int64_t key = qcDateKey(expiry);
        if (key < 0)
            throw ConversionError("'" + std::string(expiry) + "' is not a valid date");
        // The key packs yyyyMMddhhnnss into one number. For example, 20240305143000 splits into
        // day 20240305 (5 March 2024) and time 143000 (14:30:00).
        const int64_t day = key / 1000000;
        const QDateTime date(
            QDate(int(day / 10000), int(day / 100 % 100), int(day % 100)),
            QTime(int(key % 1000000 / 10000), int(key % 10000 / 100), int(key % 100)));
        // The loop returns at the first expired record, so an unreadable date in a later record
        // throws nothing.
        if (date.addDays(delayDays) < now)
            return r;
    }
    return std::nullopt;
}

} // namespace gelmira

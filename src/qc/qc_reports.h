#pragma once

#include "platform/pdf_table.h"
#include "platform/text_table.h"
#include "qc/audit_table.h"

#include <QDate>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gelmira {

// The rows of a report: exactly what the audit view shows, in its order, with
// its titles and colours.
struct AuditRows {
    std::vector<QcRecord> records;
    std::vector<uint8_t> bands; // per record, true: the caption colour
    AuditLayout layout = AuditLayout::Opened;
};

// The report date text: day-month-year without leading zeros (5-3-2024).
std::string reportDate(const QDate& today);

// "QC Report <date>.pdf" (or .xls) in `folder`, or the first free
// "QC Report <date> (2).pdf" ... when that name is taken: a report never
// replaces an earlier one.
std::filesystem::path freeReportFile(const std::filesystem::path& folder, const std::string& stem,
                                     const std::string& extension);

// The PDF document of the rows: titles, hidden columns and widths of the view,
// banding and verdict colours, the header, footer and document properties.
PdfTableDocument auditPdfDocument(const AuditRows& rows, const std::string& header,
                                  const std::string& footer = {});

// The header of a view report: "QC report " + the short date.
std::string viewReportHeader(const QDate& today);
// "QC report for Lot: " + lot + " - " + the short date.
std::string lotReportHeader(const std::string& lot, const QDate& today);
inline constexpr const char* kLotReportFooter = "End of report";

// The table of the spreadsheet report: the titles, then every row, all 20 columns.
TextTable auditXlsTable(const AuditRows& rows);

// The monthly report's window: day 1 of `month` 00:00:00 to day 1 of the next
// month 23:59:59. `previousMonthOf` gives the month before today's.
QDate previousMonthOf(const QDate& today);

// The first record, in file order, whose "QCperdate" plus `delayDays` days lies
// before `now`; every record takes part. Throws ConversionError when a record's
// expiry date cannot be read (nothing is then reported).
std::optional<size_t> findExpiredLot(const std::vector<QcRecord>& records, int delayDays,
                                     const QDateTime& now);

} // namespace gelmira

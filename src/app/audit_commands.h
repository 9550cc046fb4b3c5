#pragma once

#include "app/station_state.h"
#include "qc/audit_filter.h"
#include "qc/qc_reports.h"

#include <QDate>
#include <QImage>
#include <filesystem>
#include <optional>
#include <string>

namespace gelmira {

// The QC audit view's and the QC reports' commands, each run through
// Station::runOnState. The QC log has one writer, the station: the view gets
// value copies of the records and sends its edits here.

// Opening the view: tidies the log, loads its records, bands them in file order
// and sorts them by date.
AuditRows openAudit(StationState& state);

// "Start": reloads the log (no tidying), sorts by date, bands, and keeps the
// date range [from 00:00:00, to 23:59:59]. An unreadable date stops the
// selection; its message is in `failure` and the rows before it are selected.
struct DateRangeRows {
    AuditRows rows;
    std::optional<std::string> failure;
};
DateRangeRows selectDateRange(StationState& state, const QDate& from, const QDate& to);

// An Action edit. `loadedLine` is the record's line as the view loaded it. The
// log is read again, that exact line is rewritten in the view-saved form with
// the new Action and `user` as "User" (every other line kept as it is) and the
// file replaced atomically; log/log.txt gets the Action before and, when it
// changed, after. Returns the new line. Throws GelmiraError when nobody is
// logged in or when the line is no longer in the log (changed meanwhile).
std::string recordAuditAction(StationState& state, const std::string& loadedLine,
                              const std::string& action, const std::string& user);

inline constexpr const char* kActionNeedsLogin = "Log in to record an action";
inline constexpr const char* kRecordChangedMeanwhile =
    "This QC record has changed in the log since the view was loaded; the view is reloaded";

// "Export To PDF": the rows into QCReportDest as "QC Report d-m-yyyy.pdf" (the
// first free name), then the announcement. Returns the file written.
std::filesystem::path exportAuditPdf(StationState& state, const AuditRows& rows);
// "Export xls": the titles and the rows, all 20 columns.
std::filesystem::path exportAuditXls(StationState& state, const AuditRows& rows);

// The rows as the view with these filters and this date range would show
// them (gelmira-cli report view).
AuditRows auditReportRows(StationState& state, const AuditFilters& filters,
                          const std::optional<QDate>& from, const std::optional<QDate>& to);

// The monthly report of `month` (any day of it): records from day 1 00:00:00 to
// day 1 of the next month 23:59:59, as a PDF of the view. Throws
// ConversionError at an unreadable date cell; no PDF is then written.
std::filesystem::path monthlyReport(StationState& state, const QDate& month);

// The expired-lot report: the first record whose expiry date plus QCPerDelay
// days is past names the lot; its records go into the lot PDF in the program
// folder, which is announced, e-mailed when email.txt exists, and the lot's
// records move to the lot archive. Nothing when no lot has expired.
std::optional<std::filesystem::path> expiredLotReport(StationState& state);

// The QC cassette picture of a record: nullopt when the instrument's folder
// ImageDest/QC/<InstrID> does not exist, a null image when no picture matched.
struct QcPicture {
    std::filesystem::path file;
    QImage image;
};
std::optional<QcPicture> findQcPicture(StationState& state, const std::string& instrument,
                                       const std::string& cassette, const std::string& sample);

} // namespace gelmira

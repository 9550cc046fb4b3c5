/*
 * Carries out the QC audit view's commands and the QC reports against the station's log
 * QC/log.txt. Rows are loaded in two ways. matchingRows streams the tidied text and keeps only
 * filtered records. sortedRange sorts every record, bands it and cuts the rows to a date range,
 * and keepMatching can then filter those rows in place. Reports go through printViewPdf or
 * writeXls under a free name in the report folder. recordAuditAction rewrites one log line and
 * notes the change in log/log.txt, and expiredLotReport prints, mails and archives an expired lot.
 */
#include "app/audit_commands.h"

#include "app/pipeline.h"
#include "app/qc_commands.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/xls.h"
#include "qc/lot_archive.h"
#include "qc/qc_log.h"

#include <QDir>

namespace gelmira {

namespace {

std::filesystem::path qcLog(const StationState& state) {
    return state.settings.homeFile("QC/log.txt");
}

// An empty QCReportDest puts reports into the program's folder, its working folder.
std::filesystem::path reportFolder(const StationState& state) {
    if (state.settings.QCReportDest.empty())
        return state.settings.home;
    return state.settings.folder(state.settings.QCReportDest);
}

// The announcement names the file written: "New QC Report 5-3-2024.pdf
// generated." or, for a second report of the day, "... 5-3-2024 (2).pdf ...".
void announce(StationState& state, const std::filesystem::path& report) {
    std::string name = report.stem().string();
    const std::string prefix = "QC Report ";
    if (name.starts_with(prefix))
        name = name.substr(prefix.size());
    announceQcReport(state, name);
}

std::filesystem::path printViewPdf(StationState& state, const AuditRows& rows) {
    const QDate today = QDate::currentDate();
    const std::filesystem::path file =
        freeReportFile(reportFolder(state), "QC Report " + reportDate(today), ".pdf");
    printTablePdf(file, auditPdfDocument(rows, viewReportHeader(today)));
    announce(state, file);
    return file;
}

// The records sorted by date, banded, within [from, to].
AuditRows sortedRange(StationState& state, std::vector<QcRecord> records, const QDate& from,
                      const QDate& to, std::optional<std::string>& failure) {
    // Here banding follows the sorted order, whereas openAudit bands in file order and then sorts.
    AuditRows rows;
    rows.layout = AuditLayout::DateRange;
    rows.records = std::move(records);
    sortByDate(rows.records);
    rows.bands = bandRows(rows.records, state.couleurligneCaption);
    // The failure is returned, not thrown: selectDateRange passes it on, while the reports turn it
    // into an exception.
    failure = keepDateRange(rows.records, rows.bands, from, to);
    return rows;
}

// The tidied log's records that match the filters, in file order, banded as
// the whole log is. Only the kept records stay in memory, so the report of one
// lot from a year's log is quick.
AuditRows matchingRows(StationState& state, const AuditFilters& filters) {
    const std::string text = readTidiedQcLogText(qcLog(state));
    AuditRows rows;
    RowBanding banding(state.couleurligneCaption);
    for (std::string_view line : splitLineViews(text)) {
        if (line.empty() || isQcLogTitleLine(line))
            continue;
        QcRecord record{std::string(line)};
        // Banding runs on every record before the filter, so a kept record keeps the band it has
        // in the whole log: if records 1 to 3 band on, off, on and 2 is filtered out, the rows are
        // 1 and 3, both on.
        const bool band = banding.next(record);
        if (!filters.matches(record))
            continue;
        rows.records.push_back(std::move(record));
        rows.bands.push_back(band);
    }
    return rows;
}

void keepMatching(AuditRows& rows, const AuditFilters& filters) {
    if (!filters.active())
        return;
    // Compacts in place and keeps the order: records a, b, c with b rejected end as a, c, and c's
    // band moves with it. Inactive filters return before any pass.
    size_t kept = 0;
    for (size_t r = 0; r < rows.records.size(); ++r) {
        if (!filters.matches(rows.records[r]))
            continue;
        if (kept != r) {
            rows.records[kept] = std::move(rows.records[r]);
            rows.bands[kept] = rows.bands[r];
        }
        ++kept;
    }
    rows.records.resize(kept);
    rows.bands.resize(kept);
}

} // namespace

AuditRows openAudit(StationState& state) {
    AuditRows rows = matchingRows(state, AuditFilters{});
    // Passing the bands lets each one follow its record through the sort.
    sortByDate(rows.records, &rows.bands);
    return rows;
}

DateRangeRows selectDateRange(StationState& state, const QDate& from, const QDate& to) {
    tidyQcLog(state);
    DateRangeRows result;
    result.rows = sortedRange(state, loadQcRecords(qcLog(state)), from, to, result.failure);
    return result;
}

std::string recordAuditAction(StationState& state, const std::string& loadedLine,
                              const std::string& action, const std::string& user) {
    // An edit must carry a login, and "Unknown" counts as nobody.
    if (user.empty() || user == "Unknown")
        throw GelmiraError(kActionNeedsLogin);
    tidyQcLog(state);
    const std::filesystem::path file = qcLog(state);
    QcLogFile log = fileExists(file) ? readQcLogFile(file) : QcLogFile{};
    // The view's copy is matched by its exact text; if another write changed or removed that line,
    // nothing is written and the caller hears of it.
    auto found = std::find(log.lines.begin(), log.lines.end(), loadedLine);
    if (found == log.lines.end())
        throw GelmiraError(kRecordChangedMeanwhile);

    // Text typed in the window is Unicode; a log read as 8-bit text keeps its code page.
    auto inFileEncoding = [&log](const std::string& utf8) {
        return log.utf8Bom ? utf8 : encodeWindows1252(QString::fromStdString(utf8));
    };
    std::vector<std::string> fields = splitQcLogLine(loadedLine);
    // Padded or cut to the view's field count, so the Action and User columns exist even on a
    // short line.
    fields.resize(kQcViewFields);
    // The old Action is kept as UTF-8 so it compares with the typed action and is re-encoded for
    // the event log the same way.
    const std::string before = decodeTextToUtf8(fields[kActionColumn]);
    fields[kActionColumn] = inFileEncoding(action);
    fields[kUserColumn] = inFileEncoding(user);
    *found = viewSavedLine(fields);
    writeQcLogFile(file, log);

    const std::filesystem::path events = state.settings.homeFile("log/log.txt");
    const auto eightBit = [](const std::string& utf8) {
        return encodeWindows1252(QString::fromStdString(utf8));
    };
    logLine(events, timeStampNow() + " Champ Action avant modifications: " + eightBit(before));
    // The after line is written only when the text differs; an unchanged action logs just its old
    // value.
    if (action != before)
        logLine(events,
                timeStampNow() + " Champ Action apr\xE8s modifications: " + eightBit(action));
    // The new line is the text a later edit of this record must pass as loadedLine.
    return *found;
}

std::filesystem::path exportAuditPdf(StationState& state, const AuditRows& rows) {
    return printViewPdf(state, rows);
}

std::filesystem::path exportAuditXls(StationState& state, const AuditRows& rows) {
    const std::filesystem::path file = freeReportFile(
        reportFolder(state), "QC Report " + reportDate(QDate::currentDate()), ".xls");
    writeXls(file, auditXlsTable(rows));
    return file;
}

AuditRows auditReportRows(StationState& state, const AuditFilters& filters,
                          const std::optional<QDate>& from, const std::optional<QDate>& to) {
    AuditRows rows;
    // Either end given selects the date-range path: a missing start becomes today minus 365 days
    // and a missing end becomes today.
    if (from || to) {
        // The other end as the view's pickers stand when it opens.
        const QDate today = QDate::currentDate();
        std::optional<std::string> failure;
        rows = sortedRange(state, qcRecords(readTidiedQcLogText(qcLog(state))),
                           from.value_or(today.addDays(-365)), to.value_or(today), failure);
        // Unlike selectDateRange, an unreadable date here fails the whole report.
        if (failure)
            throw ConversionError(*failure);
        keepMatching(rows, filters);
    } else {
        // Filtering a stable sort's result equals sorting the filtered rows.
        rows = matchingRows(state, filters);
        sortByDate(rows.records, &rows.bands);
    }
    return rows;
}

std::filesystem::path monthlyReport(StationState& state, const QDate& month) {
    tidyQcLog(state);
    // Day 1 of the month, whichever day `month` names.
    const QDate first(month.year(), month.month(), 1);
    std::optional<std::string> failure;
    AuditRows rows =
        sortedRange(state, loadQcRecords(qcLog(state)), first, first.addMonths(1), failure);
    if (failure)
        throw ConversionError(*failure);
    return printViewPdf(state, rows);
}

std::optional<std::filesystem::path> expiredLotReport(StationState& state) {
    std::vector<QcRecord> records = qcRecords(readTidiedQcLogText(qcLog(state)));
    const std::optional<size_t> expired =
        findExpiredLot(records, state.settings.QCPerDelay, QDateTime::currentDateTime());
    if (!expired)
        return std::nullopt;
    // Copied before the loop, which moves records out, including the one the lot came from.
    const std::string lot(records[*expired].field(3));

    AuditRows rows;
    for (QcRecord& record : records)
        if (record.field(3) == lot)
            rows.records.push_back(std::move(record));
    // Bands are recomputed over the lot's records alone, in log order.
    rows.bands = bandRows(rows.records, state.couleurligneCaption);

    const QDate today = QDate::currentDate();
    const std::filesystem::path file =
        freeReportFile(state.settings.home,
                       safeFileName("QC Report for Lot_" + lot + "_" + reportDate(today)), ".pdf");
    printTablePdf(file, auditPdfDocument(rows, lotReportHeader(lot, today), kLotReportFooter));
    // Stored before the announcement, the mail and the archiving run.
    state.Arch_Lot = file.filename().string();
    announce(state, file);
    sendExpiredLotMail(state);
    archiveLot(state, lot);
    return file;
}

std::optional<QcPicture> findQcPicture(StationState& state, const std::string& instrument,
                                       const std::string& cassette, const std::string& sample) {
    const std::filesystem::path folder =
        state.settings.folder(state.settings.ImageDest) / "QC" / safeFileName(instrument);
    std::error_code ec;
    if (state.settings.ImageDest.empty() || !std::filesystem::is_directory(folder, ec))
        return std::nullopt;
    QcPicture picture;
    for (const std::filesystem::path& file : listFiles(folder, "*.jpg")) {
        const std::string name = file.filename().string();
        // A name matches when it holds "_<cassette>_" and "<sample>_", so cassette K1 and sample
        // S7 match "X_S7_K1_2.jpg".
        if (name.find("_" + cassette + "_") == std::string::npos ||
            name.find(sample + "_") == std::string::npos)
            continue;
        picture.file = file;
        picture.image = QImage(QString::fromStdString(file.string()));
        // The first match that loads ends the search; a match that fails to load only sets the
        // file, so a null image can come back with the last such path.
        if (!picture.image.isNull())
            break;
    }
    return picture;
}

} // namespace gelmira

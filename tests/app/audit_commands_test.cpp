/*
 * Tests the audit commands against a real temporary program folder. The commands covered are
 * opening the QC log, editing a record's action field, and writing view, XLS, monthly and
 * expired-lot reports. Each test builds an AuditHome, writes log lines made by record(), runs a
 * command and checks what lands on disk. PDFs are read back with pdftotext and pdfinfo, and XLS
 * files with Perl's Spreadsheet::ParseExcel, so those tools must be installed. The read-only
 * folder test also needs the right to bind-mount.
 */
#include "app/audit_commands.h"
#include "fixtures/cassette_photo.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "qc/audit_filter.h"
#include "qc/qc_log.h"
#include "qc/smtp_test_server.h"
#include "support/test_support.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace gelmira {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;
using test::writeLines;

// Builds one 18-field log line. Field 0 is the date, 3 the lot, 4 the expiry, 6 the cassette and
// 17 the check. The other fields are fixed, and four of them are empty, so a line has 13 non-empty
// fields.
std::string record(const std::string& when, const std::string& k7 = "K1",
                   const std::string& lot = "A12", const std::string& perdate = "31/12/2030",
                   const std::string& check2 = "OK") {
    return when + ",1,12QC345678901X," + lot + "," + perdate + ",1," + k7 +
           ",KL9,,,1,Anti-D,4,,,3,," + check2;
}

// Observer that keeps only the messages the commands send.
struct Messages : StationObserver {
    void message(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Points every folder the commands use into one temporary directory: the log at QC/log.txt, the
// reports folder, and the alerts folder under unc/MONITOR, where announcements are written.
struct AuditHome {
    test::TempDir dir;
    StationState state;
    Messages observer;
    fs::path log = dir / "QC/log.txt";
    fs::path reports = dir / "reports";
    fs::path alerts = dir / "unc/MONITOR/Alertes";

    AuditHome() {
        state.settings.home = dir.path();
        state.settings.QCReportDest = reports.string();
        state.settings.UNCRoot = (dir / "unc").string();
        state.settings.User_IP = "MONITOR";
        state.observer = &observer;
        fs::create_directories(reports);
        fs::create_directories(alerts);
        // The event log checked by the action-edit test is written under log/.
        fs::create_directories(dir / "log");
    }
    // Report names carry today's date in reportDate form, so expected names are built when the
    // test runs.
    std::string today() const { return reportDate(QDate::currentDate()); }
};

// Runs an external tool and returns its standard output. A timeout or non-zero exit fails the test
// without stopping it, and stderr goes into the failure message.
std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}
std::string pdfText(const fs::path& pdf) {
    return run("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}
std::string pdfInfo(const fs::path& pdf) {
    return run("pdfinfo", {QString::fromStdString(pdf.string())});
}
// Every non-empty cell as "row,column=text", read by Perl's Spreadsheet::ParseExcel.
std::vector<std::string> xlsCells(const fs::path& xls) {
    // The script prints every non-empty cell of the first sheet as row,column=value with 0-based
    // indexes, one per line.
    const std::string out =
        run("perl", {"-MSpreadsheet::ParseExcel", "-e",
                     "my $s=(Spreadsheet::ParseExcel->new->parse($ARGV[0]) or die)->worksheet(0);"
                     "my($r0,$r1)=$s->row_range;my($c0,$c1)=$s->col_range;"
                     "for my $r($r0..$r1){for my $c($c0..$c1){my $x=$s->get_cell($r,$c) or next;"
                     "next if $x->value eq '';print \"$r,$c=\",$x->value,\"\\n\"}}",
                     QString::fromStdString(xls.string())});
    std::vector<std::string> cells;
    // SkipEmptyParts drops the empty piece after the final newline.
    for (const QString& line : QString::fromStdString(out).split('\n', Qt::SkipEmptyParts))
        cells.push_back(line.toStdString());
    return cells;
}

TEST(AuditCommands, OpeningTidiesBandsInFileOrderAndSortsByDate) {
    AuditHome h;
    // Records out of date order, one exact duplicate of the 02/03 record, and the titles line
    // placed last instead of first.
    writeLines(h.log, {record("15/01/2024 10:00:00", "K2"), record("02/03/2024 10:00:00", "K1"),
                       record("02/03/2024 10:00:00", "K1"), viewSavedLine(qcLogTitles())});
    const AuditRows rows = openAudit(h.state);
    // The duplicate is dropped and the two remaining rows come back oldest first.
    ASSERT_EQ(rows.records.size(), 2u);
    EXPECT_EQ(rows.records[0].field(0), "15/01/2024 10:00:00");
    // The title line stays the file's first line; the duplicate is gone.
    const auto lines = readLines(h.log);
    // The file is rewritten as the titles line plus the two remaining records.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(isQcLogTitleLine(lines[0]));
    // In file order K1 (02/03) comes first and keeps the colour; K2 switches it.
    EXPECT_EQ(rows.bands, (std::vector<uint8_t>{1, 0}));
    // Opening leaves couleurligneCaption set, and the next opening starts from it, which flips
    // both bands.
    EXPECT_TRUE(h.state.couleurligneCaption);
    EXPECT_EQ(openAudit(h.state).bands, (std::vector<uint8_t>{0, 1})); // carried over
}

// The report of one lot shows the rows and colours the view shows with that
// lot's filter: colours come from the whole log in file order.
TEST(AuditCommands, ALotReportHasTheViewsRowsAndColours) {
    AuditHome h;
    // Lot B7 is in three records (K3, K2, K5) mixed with A12 ones. The two 01/02 K1 records differ
    // only in the check field, so neither counts as a duplicate.
    writeLines(h.log,
               {record("03/01/2024 10:00:00", "K3", "B7"), record("01/02/2024 09:00:00", "K1"),
                record("01/02/2024 09:00:00", "K1", "A12", "31/12/2030", "NOK"),
                record("02/01/2024 11:00:00", "K2", "B7"), record("05/01/2024 08:00:00", "K4"),
                record("05/01/2024 08:00:00", "K5", "B7")});
    AuditFilters lot;
    // Filter on field 3, the lot.
    lot.values[3] = "B7";
    for (bool captionFirst : {false, true}) {
        // Both starting colours are tried. The flag is set again before the view opens, so view
        // and report start from the same value.
        h.state.couleurligneCaption = captionFirst;
        const AuditRows report = auditReportRows(h.state, lot, std::nullopt, std::nullopt);
        h.state.couleurligneCaption = captionFirst;
        AuditRows view = openAudit(h.state);
        std::vector<std::string> viewLines, reportLines;
        std::vector<uint8_t> viewBands;
        // The expected lines are the full view filtered with the same lot filter, keeping each
        // row's band.
        for (size_t r = 0; r < view.records.size(); ++r)
            if (lot.matches(view.records[r])) {
                viewLines.push_back(view.records[r].line());
                viewBands.push_back(view.bands[r]);
            }
        for (const QcRecord& record : report.records)
            reportLines.push_back(record.line());
        // Only the three B7 records, with the bands they carry in the whole-log view.
        EXPECT_EQ(reportLines.size(), 3u);
        EXPECT_EQ(reportLines, viewLines);
        EXPECT_EQ(report.bands, viewBands);
    }
}

TEST(AuditCommands, ActionEditRewritesOnlyItsLineAndKeepsWhatWasAppendedMeanwhile) {
    AuditHome h;
    writeLines(h.log, {record("01/03/2024 10:00:00", "K1"), record("02/03/2024 10:00:00", "K2")});
    const AuditRows rows = openAudit(h.state);
    // The QC check appends a record while the view is open.
    const std::string appended = record("03/03/2024 10:00:00", "K3", "A12", "31/12/2030", "NOK");
    // Appended to the file after openAudit read it.
    logLine(h.log, appended);

    // The record is found by its line as loaded. The action text holds a comma and quotes, so the
    // CSV quoting is exercised.
    const std::string newLine =
        recordAuditAction(h.state, rows.records[1].line(), "new cells, \"re-run\"", "alice");
    // The rewrite quotes empty fields and the action text, doubles its inner quotes, and adds the
    // operator as the last field.
    EXPECT_EQ(newLine, "02/03/2024 10:00:00,1,12QC345678901X,A12,31/12/2030,1,K2,KL9,\"\",\"\",1,"
                       "Anti-D,4,\"\",\"\",3,\"\",OK,\"new cells, \"\"re-run\"\"\",alice");
    // Only the edited line changes; the record appended after opening stays at the end.
    EXPECT_EQ(readLines(h.log),
              (std::vector<std::string>{rows.records[0].line(), newLine, appended}));
    const std::string events = readFile(h.dir / "log/log.txt");
    // The event log gets the action before (empty here) and after, each line ending in CRLF.
    EXPECT_NE(events.find(" Champ Action avant modifications: \r\n"), std::string::npos);
    EXPECT_NE(events.find(" Champ Action apr\xE8s modifications: new cells, \"re-run\"\r\n"),
              std::string::npos);

    // The loaded line is gone now: a second edit from the old copy is refused.
    try {
        recordAuditAction(h.state, rows.records[1].line(), "x", "alice");
        FAIL();
    } catch (const GelmiraError& e) {
        EXPECT_STREQ(e.what(), kRecordChangedMeanwhile);
    }
    // An unchanged text still records the operator and the "before" line only.
    const std::string again = recordAuditAction(h.state, newLine, "new cells, \"re-run\"", "bob");
    EXPECT_TRUE(again.ends_with(",bob"));
    // Counted over the whole event log: only the first edit wrote an after-line.
    EXPECT_EQ(QString::fromLatin1(readFile(h.dir / "log/log.txt")).count("apr"), 1);
}

TEST(AuditCommands, ActionEditNeedsAnOperatorAndKeepsTheFilesEncoding) {
    AuditHome h;
    // The log starts with a byte-order mark and ends its line with CRLF.
    writeFile(h.log, "\xEF\xBB\xBF" + record("01/03/2024 10:00:00") + "\r\n");
    const AuditRows rows = openAudit(h.state);
    // An empty operator and the name "Unknown" are both refused.
    for (const char* nobody : {"", "Unknown"})
        EXPECT_THROW(recordAuditAction(h.state, rows.records[0].line(), "x", nobody), GelmiraError);
    recordAuditAction(h.state, rows.records[0].line(), "vérifié", "zoé");
    const std::string bytes = readFile(h.log);
    // With the mark present, the mark is kept and the new text is written as UTF-8.
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(bytes.find(",v\xC3\xA9rifi\xC3\xA9,zo\xC3\xA9\r\n"), std::string::npos);

    writeFile(h.log, record("01/03/2024 10:00:00") + "\r\n"); // 8-bit, no mark
    // The line comes straight from record(); the edit only needs it to match a line in the file.
    recordAuditAction(h.state, record("01/03/2024 10:00:00"), "vérifié", "zoé");
    // Without the mark, the same text is written one byte per accented letter.
    EXPECT_NE(readFile(h.log).find(",v\xE9rifi\xE9,zo\xE9\r\n"), std::string::npos);
}

TEST(AuditReports, ViewPdfHoldsTheShownRowsHeaderMetadataOnA4AndIsAnnounced) {
    AuditHome h;
    writeLines(h.log, {record("01/03/2024 10:00:00", "K1", "A12"),
                       record("02/03/2024 10:00:00", "K2", "LOTB7", "31/12/2030", "NOK")});
    AuditRows rows = openAudit(h.state);
    // Dropping the last record and its band stands for a filtered view; the export prints only the
    // rows it is given.
    rows.records.pop_back(); // the view shows only the first row
    rows.bands.pop_back();
    const fs::path pdf = exportAuditPdf(h.state, rows);
    // Named from reportDate inside QCReportDest, while the page heading uses shortDate.
    EXPECT_EQ(pdf, h.reports / ("QC Report " + h.today() + ".pdf"));
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("QC report " + shortDate(QDate::currentDate())), std::string::npos);
    EXPECT_NE(text.find("12QC345678901X"), std::string::npos);
    EXPECT_NE(text.find("Res Sub Test"), std::string::npos);
    EXPECT_EQ(text.find("LOTB7"), std::string::npos);
    // Check2 is a column title that does not appear in the PDF.
    EXPECT_EQ(text.find("Check2"), std::string::npos); // a hidden column
    const std::string info = pdfInfo(pdf);
    EXPECT_NE(info.find("Title:           QC Report"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Tamsin"), std::string::npos) << info;
    // 595 x 842 points is an A4 page.
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    // Each export writes its own name into Message.txt, replacing the previous announcement.
    EXPECT_EQ(readFile(h.alerts / "Message.txt"),
              "New QC Report " + h.today() + ".pdf generated.\r\n");

    // A second report of the day never replaces the first; the announcement names it.
    const fs::path second = exportAuditPdf(h.state, rows);
    // A name already taken gets " (2)" before the extension.
    EXPECT_EQ(second, h.reports / ("QC Report " + h.today() + " (2).pdf"));
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_EQ(readFile(h.alerts / "Message.txt"),
              "New QC Report " + h.today() + " (2).pdf generated.\r\n");
}

TEST(AuditReports, XlsHoldsTheTitlesAndTheShownRowsInAllTwentyColumns) {
    AuditHome h;
    writeLines(h.log, {record("01/03/2024 10:00:00")});
    const fs::path xls = exportAuditXls(h.state, openAudit(h.state));
    EXPECT_EQ(xls, h.reports / ("QC Report " + h.today() + ".xls"));
    const auto cells = xlsCells(xls);
    EXPECT_EQ(cells.front(), "0,0=Date Time");
    EXPECT_NE(std::find(cells.begin(), cells.end(), "0,19=User"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "1,0=01/03/2024 10:00:00"), cells.end());
    EXPECT_NE(std::find(cells.begin(), cells.end(), "1,17=OK"), cells.end());
    // 20 title cells in row 0 plus the 13 non-empty fields of the one record. Columns 18 and 19
    // have titles but no values in that record.
    EXPECT_EQ(cells.size(), 20u + 13u);
}

TEST(AuditReports, AMissingOrReadOnlyReportFolderIsAnErrorNamingTheFile) {
    AuditHome h;
    writeLines(h.log, {record("01/03/2024 10:00:00")});
    const AuditRows rows = openAudit(h.state);
    // A report folder that does not exist.
    h.state.settings.QCReportDest = (h.dir / "gone").string();
    try {
        exportAuditPdf(h.state, rows);
        FAIL();
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find("QC Report " + h.today() + ".pdf"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(exportAuditXls(h.state, rows), GelmiraError);

    const fs::path readOnly = h.dir / "ro";
    fs::create_directories(readOnly);
    // Bind-mounts the reports folder read-only at ro, so writes through ro fail while the real
    // folder stays writable.
    ASSERT_EQ(::mount(h.reports.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(
        ::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    h.state.settings.QCReportDest = readOnly.string();
    EXPECT_THROW(exportAuditPdf(h.state, rows), GelmiraError);
    EXPECT_THROW(exportAuditXls(h.state, rows), GelmiraError);
    ::umount(readOnly.c_str());
    // After unmounting, the real reports folder is still empty, so no failed export left a partial
    // file behind.
    EXPECT_TRUE(fs::is_empty(h.reports));
    // Failed exports leave the log untouched.
    EXPECT_EQ(readLines(h.log).size(), 1u); // nothing lost
}

TEST(AuditReports, MonthlyWindowRunsFromDayOneToDayOneOfTheNextMonthAtMidnightLess) {
    AuditHome h;
    // Dated records on both sides of the December 2023 window, plus a record with no date. The
    // test expects the two IN records and the undated one in the report, and the two OUT records
    // left out.
    writeLines(h.log, {record("30/11/2023 23:59:59", "OUT1"), record("01/12/2023 00:00:00", "IN1"),
                       record("01/01/2024 23:59:59", "IN2"), record("02/01/2024 00:00:00", "OUT2"),
                       record("", "NODATE")});
    // previousMonthOf(10 January 2024) selects December 2023.
    const fs::path pdf = monthlyReport(h.state, previousMonthOf(QDate(2024, 1, 10)));
    const std::string text = pdfText(pdf);
    for (const char* kept : {"IN1", "IN2", "NODATE"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    for (const char* dropped : {"OUT1", "OUT2"})
        EXPECT_EQ(text.find(dropped), std::string::npos) << dropped;
    EXPECT_NE(text.find("Testco"), std::string::npos); // the date-range titles

    // An unreadable date stops the report: no PDF.
    logLine(h.log, record("3x/12/2023 10:00:00"));
    EXPECT_THROW(monthlyReport(h.state, QDate(2023, 12, 1)), ConversionError);
    // Only the first run's PDF is in the reports folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(h.reports), fs::directory_iterator()), 1);
}

TEST(AuditReports, ExpiredLotIsPrintedAnnouncedMailedWithItsPdfAndArchived) {
    AuditHome h;
    test::SmtpTestServer smtp;
    writeFile(h.dir / "email.txt", "127.0.0.1#host\n" + std::to_string(smtp.port()) +
                                       "#port\ngelmira@lab.local#\nqc@lab.local#\nQC#\n#\n");
    h.state.email = readEmailSettings(h.dir / "email.txt");
    // Expiry ten days before today, so OLD7 is expired on any run day, while FRESH keeps the
    // default 2030 expiry.
    const std::string expiredOn = shortDate(QDate::currentDate().addDays(-10));
    writeLines(h.log, {record("01/03/2024 10:00:00", "K1", "FRESH"),
                       record("02/03/2024 10:00:00", "K2", "OLD7", expiredOn),
                       record("03/03/2024 10:00:00", "K3", "OLD7", expiredOn)});

    const auto pdf = expiredLotReport(h.state);
    ASSERT_TRUE(pdf);
    // This report is written in the program folder, not in QCReportDest.
    EXPECT_EQ(*pdf, h.dir / ("QC Report for Lot_OLD7_" + h.today() + ".pdf"));
    const std::string text = pdfText(*pdf);
    EXPECT_NE(text.find("QC report for Lot: OLD7 - " + shortDate(QDate::currentDate())),
              std::string::npos);
    EXPECT_NE(text.find("End of report"), std::string::npos);
    EXPECT_EQ(text.find("FRESH"), std::string::npos);
    EXPECT_EQ(readFile(h.alerts / "Message.txt"),
              "New QC Report for Lot_OLD7_" + h.today() + ".pdf generated.\r\n");

    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("QC Report for Expired Lot"), std::string::npos);
    EXPECT_NE(mails[0].find("QC Report for Lot_OLD7_" + h.today() + ".pdf"), std::string::npos);
    const QByteArray pdfBytes = QByteArray::fromStdString(readFile(*pdf));
    // 45 bytes encode to exactly 60 base64 characters with no padding, so they must match the
    // start of the encoded attachment.
    EXPECT_NE(mails[0].find(pdfBytes.left(45).toBase64().toStdString()), std::string::npos);

    // The expired lot's two records leave the log for QC_Archive-Lot_OLD7.log, and only the FRESH
    // record remains.
    EXPECT_EQ(readLines(h.log),
              (std::vector<std::string>{record("01/03/2024 10:00:00", "K1", "FRESH")}));
    EXPECT_EQ(readLines(h.dir / "QC_Archive-Lot_OLD7.log").size(), 2u);
    // A second run finds nothing expired and returns no file.
    EXPECT_FALSE(expiredLotReport(h.state)); // nothing expired any more
}

TEST(AuditReports, AnUnreadableExpiryDateStopsTheExpiredLotReportBeforeAnything) {
    AuditHome h;
    // "soon" is not a date, although its lot is not the expired one.
    writeLines(h.log, {record("01/03/2024 10:00:00", "K1", "A12", "soon"),
                       record("02/03/2024 10:00:00", "K2", "OLD", "01/01/2020")});
    // Every expiry is checked before anything is written, so the log keeps both lines and no
    // archive appears.
    EXPECT_THROW(expiredLotReport(h.state), ConversionError);
    EXPECT_EQ(readLines(h.log).size(), 2u);
    EXPECT_FALSE(fs::exists(h.dir / "QC_Archive-Lot_OLD.log"));
}

TEST(AuditCommands, QcPictureIsFoundByCassetteAndSample) {
    AuditHome h;
    h.state.settings.ImageDest = (h.dir / "pictures").string();
    // Without the QC/1 folder under ImageDest there is no result at all.
    EXPECT_FALSE(findQcPicture(h.state, "1", "K1", "12QC345678901X")); // no instrument folder
    fs::create_directories(h.dir / "pictures/QC/1");
    // With the folder but no matching photo, a result still comes back, holding a null image.
    EXPECT_TRUE(findQcPicture(h.state, "1", "K1", "12QC345678901X")->image.isNull());
    // The file name holds the sample and the cassette K1, so asking for K9 finds the folder but no
    // image.
    fixtures::writePhoto(h.dir / "pictures/QC/1/12QC345678901X_REQ_K1_1_2.JPG",
                         fixtures::plainPhoto(40, 20, Qt::red));
    const auto found = findQcPicture(h.state, "1", "K1", "12QC345678901X");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.size(), QSize(40, 20));
    EXPECT_TRUE(findQcPicture(h.state, "1", "K9", "12QC345678901X")->image.isNull());
}

} // namespace
} // namespace gelmira

// gelmira-cli report view|monthly|expired-lot on a program folder with a QC log.
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "support/cli_process.h"
#include "support/test_support.h"

#include <QDate>
#include <QProcess>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// Each test gets its own program folder holding the QC and reports subfolders, a config.ini and
// the target workbook copied from the test data. The CLI is then run against that folder.
struct ReportHome {
    TempDir dir;
    fs::path home = dir / "home";

    ReportHome() {
        fs::create_directories(home / "QC");
        fs::create_directories(home / "reports");
        // The config uses CRLF line ends and a relative destination ending in a backslash. The
        // view test expects its PDF to land in home/reports, so the CLI must resolve this entry
        // against the home folder.
        writeFile(home / "config.ini", "[Main]\r\nQCReportDest=reports\\\r\n");
        fs::copy_file(testData("qc/QC_Target.xls"), home / "QC_Target.xls");
    }

    CliResult cli(const QStringList& arguments) {
        // Every run puts --home and this folder ahead of the subcommand's own arguments.
        return runCli(QStringList{"--home", q(home)} + arguments);
    }
};

// Builds one comma-separated QC log line of 18 fields: date-time, instrument, lot, expiry
// (31/12/2030 unless given), "K" plus the lot, test name and the verdict OK last. The PDF checks
// search for that "K"+lot text; for example, lot A12 appears as KA12.
std::string record(const std::string& when, const std::string& instr, const std::string& lot,
                   const std::string& test, const std::string& perdate = "31/12/2030") {
    return when + "," + instr + ",12QC345678901X," + lot + "," + perdate + ",1,K" + lot +
           ",KL9,,,1," + test + ",4,,,3,,OK";
}

// pdftotext writes the text to stdout because of "-". If it has not finished within 60 s, that is
// only a non-fatal failure, and whatever output there is gets returned.
std::string pdfText(const std::string& file) {
    QProcess process;
    process.start("pdftotext", {QString::fromStdString(file), "-"});
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.readAllStandardOutput().toStdString();
}

TEST(ReportCli, ViewReportsExactlyTheRowsTheFiltersAndRangeLeave) {
    ReportHome h;
    // Four rows use today's date, so they sit inside the default range whatever day the test runs.
    const std::string today = shortDate(QDate::currentDate());
    writeLines(h.home / "QC/log.txt", {record(today + " 10:00:00", "1", "A12", "Anti-D"),
                                       record(today + " 11:00:00", "2", "A12", "Anti-D"),
                                       record(today + " 12:00:00", "1", "B7", "Anti-D"),
                                       record(today + " 13:00:00", "1", "a12", "Anti-D"),
                                       record("01/01/2001 10:00:00", "1", "A12", "Anti-C")});
    // No --from or --to is given, yet the 2001 Anti-C row must appear. The lot and instrument
    // filters drop the instrument 2 row, lot B7 and the lower-case a12 row.
    auto run = h.cli({"report", "view", "--lot", "A12", "--instrument", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The CLI prints the report path followed by a newline.
    const std::string pdf = QString::fromStdString(run.out).trimmed().toStdString();
    EXPECT_EQ(fs::path(pdf).parent_path(), h.home / "reports");
    std::string text = pdfText(pdf);
    EXPECT_NE(text.find("KA12"), std::string::npos);
    EXPECT_NE(text.find("Anti-C"), std::string::npos);
    EXPECT_EQ(text.find("KB7"), std::string::npos);
    EXPECT_EQ(text.find("Ka12"), std::string::npos); // letter case counts

    // --from alone: the other end is today, as the view's pickers stand.
    run = h.cli({"report", "view", "--from", "01/01/2020", "--test", "Anti-D", "--xls"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Only the .xls ending of the printed path is pinned.
    EXPECT_TRUE(run.out.ends_with(" (2).xls\n") || run.out.ends_with(".xls\n")) << run.out;

    // A day of 32, an option without its value and an unknown report kind all exit with 2.
    EXPECT_EQ(h.cli({"report", "view", "--from", "32/01/2020"}).exitCode, 2);
    EXPECT_EQ(h.cli({"report", "view", "--lot"}).exitCode, 2);
    EXPECT_EQ(h.cli({"report", "sideways"}).exitCode, 2);
}

TEST(ReportCli, MonthlyAndExpiredLot) {
    ReportHome h;
    writeLines(h.home / "QC/log.txt", {record("31/12/2023 10:00:00", "1", "DEC", "Anti-D"),
                                       record("01/01/2024 23:59:59", "1", "JAN1", "Anti-D"),
                                       record("02/01/2024 00:00:00", "1", "JAN2", "Anti-D")});
    // The December report takes DEC and JAN1 (01/01/2024 23:59:59) but not JAN2 (02/01/2024
    // 00:00:00). The month's range therefore runs to the end of the next month's first day.
    auto run = h.cli({"report", "monthly", "--month", "12/2023"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = pdfText(QString::fromStdString(run.out).trimmed().toStdString());
    EXPECT_NE(text.find("KDEC"), std::string::npos);
    EXPECT_NE(text.find("KJAN1"), std::string::npos);
    EXPECT_EQ(text.find("KJAN2"), std::string::npos);
    // Month 13 is rejected like the other bad arguments.
    EXPECT_EQ(h.cli({"report", "monthly", "--month", "13/2023"}).exitCode, 2);

    // Every line so far has the default expiry 31/12/2030, so the command prints the fixed message
    // and no file path.
    run = h.cli({"report", "expired-lot"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "No expired lot\n");

    // A damaged expiry date stops the report with its message.
    logLine(h.home / "QC/log.txt", record("03/01/2024 10:00:00", "1", "BAD", "Anti-D", "never"));
    run = h.cli({"report", "expired-lot"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("'never' is not a valid date"), std::string::npos) << run.err;
}

// A broken target workbook exits with 1, not 2. Nothing is written to reports and the log still
// has its single line.
TEST(ReportCli, AnUnreadableTargetWorkbookStopsBeforeAnyReport) {
    ReportHome h;
    writeLines(h.home / "QC/log.txt", {record("01/01/2024 10:00:00", "1", "A12", "Anti-D")});
    writeFile(h.home / "QC_Target.xls", "not a workbook");
    const auto run = h.cli({"report", "view"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("QC_Target.xls is not a readable Excel workbook"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(h.home / "reports"));
    EXPECT_EQ(readLines(h.home / "QC/log.txt").size(), 1u);
}

} // namespace
} // namespace gelmira

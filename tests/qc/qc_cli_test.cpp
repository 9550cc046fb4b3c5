// gelmira-cli tick on a QC result: QC log, out-of-range log, alert file or e-mail.
#include "fixtures/cassette_photo.h"
#include "platform/files.h"
#include "qc/smtp_test_server.h"
#include "support/home_folder.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// A program folder with the target workbook, an analyser export folder holding
// the QC result of tube 1 (Anti-D 1+ against a target of 3) and its photograph.
struct QcHome : HomeFolder {
    explicit QcHome(const std::string& extra) {
        // The configuration places UNCRoot inside the test folder, after the picture folder lines.
        config(pictureFolders() + "UNCRoot=" + (dir / "unc").string() + "\r\n" + extra);
        // std::filesystem::copy_file throws by default when the target exists, so any earlier
        // workbook is removed first.
        fs::remove(home / "QC_Target.xls");
        fs::copy_file(testData("qc/QC_Target.xls"), home / "QC_Target.xls");
        fixtures::writePhoto(dir / "photos/QCDEMO01.jpg");
        dropTestData("qc/UP_qc_tube1.tra", "UP_qc_tube1.tra");
    }
};

// These first ten fields are shared by every record of this export: date, instrument, order, lot,
// expiry, tube, kit and K7 lot.
const std::string kRecordStart =
    "10/03/2026 09:15:00,VISION-1,QC130066000L7Z,L7,28/10/2026,1,50512345,123D,,,";

TEST(QcCli, TickRecordsTheQcResultAndMailsTheFailure) {
    SmtpTestServer smtp;
    QcHome h("");
    // Six lines in the format readEmailSettings expects, with the port line carrying the test
    // server's port.
    writeLines(h.home / "email.txt",
               {"127.0.0.1#host", std::to_string(smtp.port()) + "#port", "gelmira@lab.local#from",
                "qc@lab.local#to", "Gelmira QC#subject", "#body"});
    const CliResult tick = h.cli({"tick"});
    ASSERT_EQ(tick.exitCode, 0) << tick.err;

    // Only Anti-D fails: grade 1 against target 3. The other three columns meet their targets.
    EXPECT_EQ(readLines(h.home / "QC/log.txt"),
              (std::vector<std::string>{
                  kRecordStart + "1,Anti-A,4,0,,3,,OK", kRecordStart + "2,Anti-B,0,0,,0,,OK",
                  kRecordStart + "3,Anti-D,1,0,,3,,NOK", kRecordStart + "4,Ctrl,0,0,,0,,OK"}));
    const auto nok = readLines(h.home / "QC/QC_NOK_log.txt");
    ASSERT_EQ(nok.size(), 1u);
    // The CLI has no user name, so "User:" is followed by two spaces.
    EXPECT_TRUE(nok[0].ends_with(" QC out of range ! User:  Instr: VISION-1 OrderID: "
                                 "QC130066000L7Z K7lot: 123D QCFlag:   NOK"))
        << nok[0];
    const auto mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(headerValue(mails[0], "Subject"), "Gelmira QC");
    EXPECT_NE(mails[0].find("Vision QC Failed!!! "), std::string::npos);
}

TEST(QcCli, TickWritesTheAlertFileOfTheMonitoringWorkstation) {
    // Setting a monitoring workstation and creating its folder sends the alert to the file instead
    // of mail.
    QcHome h("User_IP=MONITOR\r\n");
    fs::create_directories(h.dir / "unc/MONITOR/Alertes");
    const CliResult tick = h.cli({"tick"});
    ASSERT_EQ(tick.exitCode, 0) << tick.err;

    EXPECT_EQ(readLines(h.home / "QC/log.txt").size(), 4u);
    const auto alert = readLines(h.dir / "unc/MONITOR/Alertes/Message.txt");
    ASSERT_EQ(alert.size(), 11u);
    EXPECT_EQ(alert[0], "QC out of range ! ");
    EXPECT_EQ(alert[1], "10/03/2026 09:15:00");
    EXPECT_EQ(alert[7], "Test Name: Anti-D");
    EXPECT_EQ(alert[8], "Test Res: 1");
    EXPECT_EQ(alert[9], "QC Val: 3");
}

} // namespace
} // namespace gelmira

/*
 * Tests the QC alert paths: sending e-mail to a local SMTP test server, recording graded QC
 * results into the QC log and the out-of-range log, and writing the alert file in the monitoring
 * workstation's folder under UNCRoot. Send failures come back as message strings, never as
 * exceptions. QcFixture builds a QcStation from shared settings, e-mail settings, a target table
 * and alert state, and collects what the station reports through its two callbacks. The red-button
 * tests depend on call order: one mail goes out per failure, and no further mail follows until
 * clearRedButton acknowledges it.
 */
#include "platform/files.h"
#include "qc/qc_alerts.h"
#include "qc/qc_fixtures.h"
#include "qc/qc_recording.h"
#include "qc/smtp_mail.h"
#include "qc/smtp_test_server.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gelmira {
namespace {

using test::headerValue;

// Points every send at a loopback port. The space after the comma in the recipients is expected to
// be gone from the envelope. The body field goes unchecked, because each sender supplies its own
// body.
EmailSettings mailTo(int port) {
    return {"127.0.0.1",  std::to_string(port), "gelmira@lab.local", "qc@lab.local, head@lab.local",
            "Gelmira QC", "unused body"};
}

// A loopback port nobody listens on.
int closedPort() {
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. Closing
    // the socket then leaves that port with no listener, so a connection to it fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(SendEmail, ASilentServerEndsInTheTimeOut) {
    // Connections are taken by the kernel but nobody ever greets.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    // With listen but no accept, the kernel queues the connection, so the client connects but
    // never gets the SMTP greeting.
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);

    // The timeouts passed here bound how long the send waits on the silent server before it gives
    // up.
    const auto failure =
        sendEmail(mailTo(ntohs(address.sin_port)), kQcAlertMailBody, {}, SmtpTimeouts{1, 2});
    ::close(fd);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->starts_with("Cannot send E-Mail: ")) << *failure;
    // Matching "imed out" accepts the message whether or not its first letter is capitalised.
    EXPECT_NE(failure->find("imed out"), std::string::npos) << *failure;
}

TEST(SendEmail, ArrivesWithSenderRecipientsSubjectBodyAndAttachment) {
    test::SmtpTestServer smtp;
    test::TempDir dir;
    const std::string pdf = "%PDF-1.4 expired lot report";
    test::writeFile(dir / "QC Report for Lot_L7_5-3-2024.pdf", pdf);

    // A successful send returns std::nullopt; any other value would be the failure text.
    EXPECT_EQ(sendExpiredLotMail(mailTo(smtp.port()), dir / "QC Report for Lot_L7_5-3-2024.pdf"),
              std::nullopt);
    EXPECT_EQ(sendQcAlertMail(mailTo(smtp.port())), std::nullopt);

    const auto messages = smtp.messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string& report = messages[0];
    EXPECT_EQ(headerValue(report, "X-Envelope-From"), "gelmira@lab.local");
    // The envelope recipient list has the spaces after the commas removed.
    EXPECT_EQ(headerValue(report, "X-Envelope-To"), "qc@lab.local,head@lab.local");
    EXPECT_EQ(headerValue(report, "Subject"), "Gelmira QC");
    EXPECT_EQ(headerValue(report, "From"), "gelmira@lab.local");
    // The CRLF blank line ends the headers, so this checks that the body text starts the message
    // content.
    EXPECT_NE(report.find("\r\n\r\nQC Report for Expired Lot\r\n"), std::string::npos);
    EXPECT_NE(report.find("QC Report for Lot_L7_5-3-2024.pdf"), std::string::npos);
    // The attachment is found as the Base64 of the file's bytes, together with its file name.
    EXPECT_NE(report.find(QByteArray::fromStdString(pdf).toBase64().toStdString()),
              std::string::npos);

    // Each e-mail is a new message: the alert carries its own body and no attachment.
    const std::string& alert = messages[1];
    EXPECT_NE(alert.find("\r\n\r\nVision QC Failed!!! \r\n"), std::string::npos);
    EXPECT_EQ(alert.find("QC Report for Expired Lot"), std::string::npos);
    EXPECT_EQ(alert.find(".pdf"), std::string::npos);
    // Distinct Message-IDs show that the second send did not reuse the first message.
    EXPECT_NE(headerValue(alert, "Message-ID"), headerValue(report, "Message-ID"));
}

TEST(SendEmail, FailuresAreReportedNotThrown) {
    const auto refused = sendQcAlertMail(mailTo(closedPort()));
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->starts_with("Cannot send E-Mail: ")) << *refused;

    EmailSettings noPort = mailTo(25);
    // This is the value emailSettingValue gives for a port line without "#".
    noPort.emailport = ""; // a line "25" without "#" gives no value
    // Port text that is not an integer is reported with the offending value quoted, not thrown.
    EXPECT_EQ(sendQcAlertMail(noPort),
              "Error in the function SendEmail: '' is not a valid integer value");
    noPort.emailport = "smtp";
    EXPECT_EQ(sendQcAlertMail(noPort),
              "Error in the function SendEmail: 'smtp' is not a valid integer value");
}

// A QC station in a temporary program folder, with a target table for tube 1:
// "Anti-D" at least 3, "Anti-A" negative.
struct QcFixture {
    test::TempDir home;
    Settings settings;
    std::string user = "Unknown";
    EmailSettings email;
    TextTable grid;
    QcAlertState alert;
    std::vector<std::string> messages;
    std::vector<bool> buttonChanges;
    // station is declared after every member it is built from, so those members are already
    // constructed. Its two lambdas push into messages and buttonChanges through this.
    QcStation station{settings,
                      user,
                      email,
                      grid,
                      alert,
                      [this](const std::string& m) { messages.push_back(m); },
                      [this](bool shown) { buttonChanges.push_back(shown); }};

    // The target table has eleven non-test columns, then test columns 11 "Anti-D" and 12 "Anti-A".
    // Tube 1 asks for at least 3 and for 0.
    QcFixture() {
        settings.home = home.path();
        // UNCRoot lies inside the temporary folder, so monitor folders exist only when a test
        // creates them.
        settings.UNCRoot = (home / "unc").string();
        std::vector<std::string> titles(11, ""), tube1(11, "0");
        titles.insert(titles.end(), {"Anti-D", "Anti-A"});
        tube1.insert(tube1.end(), {"3", "0"});
        grid.appendRow(titles);
        grid.appendRow(tube1);
    }

    // The server address comes from the in-memory settings. email.txt only has to exist: the last
    // mail test shows that without it nothing is sent.
    void useSmtp(int port) {
        email = mailTo(port);
        test::writeLines(home / "email.txt", {"127.0.0.1#host"});
    }

    CurrentResult result(const std::string& kid, const WellTexts& tests,
                         const WellTexts& grades) const {
        return test::gradedQcCassette(kid, tests, grades);
    }

    std::vector<std::string> log() const { return readLines(home / "QC/log.txt"); }
    // Gives an empty list when no result has gone out of range yet, because the file is created
    // only then.
    std::vector<std::string> nokLog() const {
        return fileExists(home / "QC/QC_NOK_log.txt") ? readLines(home / "QC/QC_NOK_log.txt")
                                                      : std::vector<std::string>{};
    }
};

TEST(RecordQcResult, OneRecordPerGradedColumnWithItsOwnVerdict) {
    QcFixture f;
    // No unc/MONITOR/Alertes folder exists, so no alert file is written, and the test expects
    // neither a red button nor a mail attempt.
    f.settings.User_IP = "MONITOR"; // configured but unreachable: no red button
    CurrentResult r = f.result("50512345", {"Anti-D", "Anti-A", "", "Anti-Kell", "", ""},
                               {"2", "0", "", "4+", "", ""});
    recordQcResult(f.station, r);

    const auto log = f.log();
    ASSERT_EQ(log.size(), 3u);
    // Grade 2 against the Anti-D target 3 is too weak, so this record is NOK.
    EXPECT_EQ(log[0], "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,A12,,,1,"
                      "Anti-D,2,,,3,,NOK");
    EXPECT_EQ(log[1], "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,A12,,,2,"
                      "Anti-A,0,,,0,,OK");
    // No target title matches: no target, no verdict, not those of the column before.
    EXPECT_EQ(log[2], "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,A12,,,4,"
                      "Anti-Kell,4,,,,,");
    // recordQcResult writes the grade cut at "+" back into the result it was given.
    EXPECT_EQ(r.ResTest[3], "4"); // the cut grade is kept in the result

    const auto nok = f.nokLog();
    ASSERT_EQ(nok.size(), 1u);
    // Only the failing Anti-D column produces an out-of-range line; the others add nothing.
    EXPECT_TRUE(nok[0].ends_with(" QC out of range ! User: Unknown Instr: 2 OrderID: "
                                 "12QC345678901X K7lot: A12 QCFlag:   NOK"))
        << nok[0];
    EXPECT_FALSE(f.alert.redButtonShown);
    EXPECT_TRUE(f.messages.empty());
}

TEST(RecordQcResult, ReachableMonitorGetsTheLatestAlertAndNoMail) {
    test::SmtpTestServer smtp;
    QcFixture f;
    f.useSmtp(smtp.port());
    f.settings.User_IP = "MONITOR";
    // With this folder present, alerts go to Message.txt instead of raising the red button or
    // sending mail.
    const fs::path alerts = f.home / "unc/MONITOR/Alertes";
    fs::create_directories(alerts);

    CurrentResult first = f.result("K1", {"Anti-D", "", "", "", "", ""}, {"2", "", "", "", "", ""});
    recordQcResult(f.station, first);
    CurrentResult second =
        f.result("K2", {"", "Anti-A", "", "", "", ""}, {"", "1+", "", "", "", ""});
    recordQcResult(f.station, second);

    // Only the second result's alert remains, because each alert replaces the file.
    const std::vector<std::string> expected{
        "QC out of range ! ", "02/03/2024 09:30:15", "Instr: 2",     "Order ID: 12QC345678901X",
        " QC Lot: L2405",     " Kit ID: K2",         " K7 lot: A12", "Test Name: Anti-A",
        "Test Res: 1",        "QC Val: 0",           "QC Flag: NOK"};
    EXPECT_EQ(test::readFile(alerts / "Message.txt"), joinLinesCrLf(expected));
    EXPECT_EQ(f.nokLog().size(), 2u);
    EXPECT_FALSE(f.alert.redButtonShown);
    EXPECT_TRUE(f.buttonChanges.empty());
    EXPECT_TRUE(smtp.messages().empty());
}

TEST(RecordQcResult, RedButtonAndOneMailUntilAcknowledged) {
    test::SmtpTestServer smtp;
    QcFixture f;
    f.useSmtp(smtp.port());
    const WellTexts tests{"Anti-D", "Anti-D", "", "", "", ""};
    const WellTexts failing{"1", "2", "", "", "", ""};

    CurrentResult r = f.result("K1", tests, failing);
    // Two failing columns still give one mail but two out-of-range lines.
    recordQcResult(f.station, r); // two failing columns
    EXPECT_TRUE(f.alert.redButtonShown);
    EXPECT_TRUE(f.alert.redButtonEnabled);
    EXPECT_TRUE(f.alert.ErrorFlag);
    EXPECT_EQ(f.buttonChanges, std::vector<bool>{true});
    EXPECT_EQ(smtp.messages().size(), 1u);
    EXPECT_EQ(f.nokLog().size(), 2u);
    // With no User_IP, the alert path creates no folder under UNCRoot.
    EXPECT_FALSE(fs::exists(f.home / "unc"));

    r = f.result("K2", tests, failing);
    recordQcResult(f.station, r); // another failing result: no more mail
    EXPECT_EQ(smtp.messages().size(), 1u);

    // Acknowledging reports false to the button callback and clears ErrorFlag, which allows the
    // next mail.
    clearRedButton(f.station); // acknowledged
    EXPECT_EQ(f.buttonChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(f.alert.ErrorFlag);
    r = f.result("K3", tests, {"4", "4", "", "", "", ""});
    recordQcResult(f.station, r); // passing results send nothing
    EXPECT_EQ(smtp.messages().size(), 1u);
    EXPECT_FALSE(f.alert.redButtonEnabled);

    r = f.result("K4", tests, failing);
    recordQcResult(f.station, r);
    // The first failure after acknowledgement mails again, with the QC alert body.
    EXPECT_EQ(smtp.messages().size(), 2u);
    EXPECT_NE(smtp.messages()[1].find("Vision QC Failed!!! "), std::string::npos);
    EXPECT_TRUE(f.messages.empty());
}

TEST(RecordQcResult, MailFailureIsReportedAndRecordingGoesOn) {
    QcFixture f;
    f.useSmtp(closedPort());
    CurrentResult r = f.result("K1", {"Anti-D", "", "", "", "", ""}, {"1", "", "", "", "", ""});
    recordQcResult(f.station, r);
    ASSERT_EQ(f.messages.size(), 1u);
    // The send failure arrives through the message callback, while the log record is still
    // written.
    EXPECT_TRUE(f.messages[0].starts_with("Cannot send E-Mail: "));
    EXPECT_EQ(f.log().size(), 1u);
    EXPECT_TRUE(f.alert.ErrorFlag);

    // Without email.txt nothing is sent, and the flag is set all the same.
    QcFixture g;
    CurrentResult s = g.result("K1", {"Anti-D", "", "", "", "", ""}, {"1", "", "", "", "", ""});
    recordQcResult(g.station, s);
    EXPECT_TRUE(g.alert.ErrorFlag);
    EXPECT_TRUE(g.messages.empty());
}

TEST(AlertFile, AnnouncementAndTestTextNeedTheFolder) {
    test::TempDir home;
    Settings settings;
    settings.UNCRoot = (home / "unc").string();
    // Without User_IP there is no workstation to announce to, so this gives false.
    EXPECT_FALSE(announceQcReport(settings, "5-3-2024")); // no monitoring workstation
    settings.User_IP = "10.0.0.7";
    // A missing Alertes folder is reported as false and is not created.
    EXPECT_FALSE(writeAlertTest(settings)); // its folder is missing
    EXPECT_FALSE(fs::exists(home / "unc"));

    const fs::path alerts = home / "unc/10.0.0.7/Alertes";
    fs::create_directories(alerts);
    EXPECT_TRUE(writeAlertTest(settings));
    EXPECT_EQ(test::readFile(alerts / "Message.txt"), "Valeur hors norme d\xE9tect\xE9"
                                                      "e !\r\n");
    // The announcement overwrites the earlier test text rather than appending to it.
    EXPECT_TRUE(announceQcReport(settings, "5-3-2024"));
    EXPECT_EQ(test::readFile(alerts / "Message.txt"), "New QC Report 5-3-2024.pdf generated.\r\n");

    // With chk.tmp already present, the next announcement reports failure.
    test::writeFile(alerts / "chk.tmp", ""); // a folder that takes no new file
    EXPECT_FALSE(announceQcReport(settings, "6-3-2024"));
}

} // namespace
} // namespace gelmira

// The audit view on the offscreen platform, driven through its widgets, with a
// real station on a thread of its own and a real program folder.
#include "app/station.h"
#include "fixtures/cassette_photo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "qc/qc_log.h"
#include "support/test_support.h"
#include "ui/audit/audit_view.h"
#include "ui/audit/report_requests.h"
#include "ui/picture/picture_window.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// Builds one QC log record of 18 comma-separated fields. The cassette lands in column 6, "T8" plus
// the test in column 8, the test in column 11, and the verdict last, in column 17. Fields left at
// their defaults are the same in every record.
std::string record(const std::string& when, const std::string& k7, const std::string& check2,
                   const std::string& instr = "1", const std::string& oid = "12QC345678901X",
                   const std::string& lot = "A12", const std::string& tube = "1",
                   const std::string& test = "Anti-D") {
    return when + "," + instr + "," + oid + "," + lot + ",31/12/2030," + tube + "," + k7 +
           ",KL9,T8" + test + ",,1," + test + ",4,,,3,," + check2;
}

// A program folder with a QC result waiting in the export folder, its
// photograph, the targets, and a started station on its own thread.
struct AuditDesk {
    // Declared first so the paths below, built from dir in member order, name a folder that
    // already exists.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path source = dir / "source";
    fs::path log = home / "QC/log.txt";
    // Declared before station, so station is destroyed before the thread object.
    QThread thread;
    std::unique_ptr<Station> station;
    std::unique_ptr<AuditView> view;

    explicit AuditDesk(const std::vector<std::string>& lines, const std::string& user = "alice") {
        for (const char* folder : {"home/QC", "source", "photos", "images/QC", "unc"})
            fs::create_directories(dir / folder);
        // Cycle=0 and the folder keys are written as bare lines after Source. The reports folder
        // is created next, because the loop above does not make it.
        writeFile(home / "config.ini",
                  "[Main]\r\nSource=" + source.string() + "\r\nImages_Source=" +
                      (dir / "photos").string() + "\r\nImageDest=" + (dir / "images").string() +
                      "\r\nQCDest=" + (dir / "images/QC").string() +
                      "\r\nQCReportDest=" + (dir / "reports").string() +
                      "\r\nUNCRoot=" + (dir / "unc").string() + "\r\nCycle=0\r\n");
        fs::create_directories(dir / "reports");
        fs::copy_file(testData("qc/QC_Target.xls"), home / "QC_Target.xls");
        // The log is written before the station starts, so the station finds these records from
        // the outset.
        writeLines(log, lines);
        station = std::make_unique<Station>(home, home / "gelmira");
        // startUp and setting the user run on this thread, before the move, so nothing touches the
        // station from two threads at once.
        EXPECT_TRUE(station->startUp());
        station->state().user = user;
        station->moveToThread(&thread);
        thread.start();
        view = std::make_unique<AuditView>(station.get());
    }
    // The view goes first because it holds the station pointer. The station is handed back to the
    // main thread from its own thread before the thread stops, so the unique_ptr later deletes it
    // on the thread that owns it.
    ~AuditDesk() {
        view.reset();
        QMetaObject::invokeMethod(
            station.get(), [this] { station->moveToThread(QApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    bool open(AuditView::Opening how = AuditView::Opening::Menu) {
        // The spy exists before openAudit, so a loaded signal sent during the call is still
        // counted.
        QSignalSpy loaded(view.get(), &AuditView::loaded);
        view->openAudit(how);
        return loaded.wait(10000);
    }
    bool polling() {
        bool enabled = false;
        // Asks the station on its own thread and blocks until the answer has been copied into
        // enabled.
        QMetaObject::invokeMethod(
            station.get(), [this] { return station->pollingEnabled(); },
            Qt::BlockingQueuedConnection, &enabled);
        return enabled;
    }
    QComboBox* box(const char* name) { return view->findChild<QComboBox*>(name); }
    QPushButton* button(const char* name) { return view->findChild<QPushButton*>(name); }
    QString cell(int row, int column) {
        return view->model()->index(row, column).data().toString();
    }
    QColor background(int row, int column) {
        return view->model()->index(row, column).data(Qt::BackgroundRole).value<QColor>();
    }
    // setCurrentIndex alone does not emit activated, which only a user choice emits, so the test
    // emits it by hand. If the text is missing, the ASSERT returns from here and the test fails.
    void choose(const char* boxName, const QString& text) {
        QComboBox* b = box(boxName);
        const int index = b->findText(text);
        ASSERT_GE(index, 0) << boxName << " " << text.toStdString();
        b->setCurrentIndex(index);
        emit b->activated(index);
    }
};

TEST(AuditView, OpensWithBandingVerdictColoursAndTitlesAndPausesPolling) {
    AuditDesk d({record("02/03/2024 10:00:00", "K1", "OK"),
                 record("02/03/2024 10:00:00", "K1", "NOK"),
                 record("15/01/2024 09:00:00", "K2", "OK"), viewSavedLine(qcLogTitles())});
    // Polling is started on the station's thread, so the opening below has something to pause.
    QMetaObject::invokeMethod(d.station.get(), &Station::startPolling,
                              Qt::BlockingQueuedConnection);
    ASSERT_TRUE(d.open());
    EXPECT_FALSE(d.polling());
    AuditModel* m = d.view->model();
    ASSERT_EQ(m->rowCount(), 3);                    // the stored title line is no record
    EXPECT_EQ(d.cell(0, 0), "15/01/2024 09:00:00"); // by date, not day first
    // One cassette, one colour; the next cassette switches it.
    EXPECT_EQ(d.background(1, 0), d.background(2, 0));
    EXPECT_NE(d.background(0, 0), d.background(1, 0));
    EXPECT_EQ(m->headerData(12, Qt::Horizontal).toString(), "Res Sub Test");
    const QColor lime(0, 255, 0), red(255, 0, 0);
    // The two K1 rows share a timestamp, so the test only requires one to be lime and the other
    // red, in either order.
    EXPECT_TRUE(d.background(1, 12) == lime || d.background(2, 12) == lime);
    EXPECT_TRUE(d.background(1, 12) == red || d.background(2, 12) == red);
    // The verdict column 17 is hidden; the action column 18 is shown at a fixed width.
    EXPECT_TRUE(d.view->table()->isColumnHidden(17));
    EXPECT_EQ(d.view->table()->columnWidth(18), 170);

    // The colour carries over to the next opening.
    const QColor first = d.background(0, 0);
    ASSERT_TRUE(d.open());
    EXPECT_NE(d.background(0, 0), first);

    QSignalSpy closed(d.view.get(), &AuditView::closed);
    // Closing must emit closed exactly once and resume the polling the opening paused.
    QTest::mouseClick(d.button("closeButton"), Qt::LeftButton);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(d.polling());
}

TEST(AuditView, EachFilterShowsItsValueTurnsItsTitleRedAndUnselectAllClearsThem) {
    AuditDesk d({record("01/03/2024 10:00:00", "K1", "OK", "1", "OIDA", "A12", "1", "Anti-D"),
                 record("02/03/2024 10:00:00", "K2", "OK", "2", "OIDB", "B7", "2", "Anti-C"),
                 record("03/03/2024 10:00:00", "K3", "OK", "2", "OIDB", "B7", "3", "Anti-E")});
    ASSERT_TRUE(d.open());
    const struct {
        const char* box;
        int column;
        const char* value;
        int rows;
    } cases[] = {{"instrumentFilter", 1, "2", 2},   {"oidFilter", 2, "OIDA", 1},
                 {"lotFilter", 3, "B7", 2},         {"tubeFilter", 5, "3", 1},
                 {"test8Filter", 8, "T8Anti-C", 1}, {"test11Filter", 11, "Anti-E", 1}};
    AuditModel* m = d.view->model();
    for (const auto& c : cases) {
        d.choose(c.box, c.value);
        EXPECT_EQ(m->rowCount(), c.rows) << c.box;
        EXPECT_EQ(m->headerData(c.column, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                  QColor(Qt::red))
            << c.box;
        // "(All)" undoes only this filter, so every case starts again from all three records.
        d.choose(c.box, "(All)");
        EXPECT_EQ(m->rowCount(), 3) << c.box;
        EXPECT_FALSE(m->headerData(c.column, Qt::Horizontal, Qt::ForegroundRole).isValid());
    }
    // Filters combine; "Unselect all" removes them all.
    d.choose("instrumentFilter", "2");
    d.choose("tubeFilter", "2");
    EXPECT_EQ(m->rowCount(), 1);

    // Exactly the shown row goes into the PDF.
    QSignalSpy written(d.view.get(), &AuditView::reportWritten);
    QTest::mouseClick(d.button("pdfButton"), Qt::LeftButton);
    ASSERT_TRUE(written.wait(10000));
    QProcess text;
    // reportWritten carries the PDF path first. pdftotext with "-" prints the text to standard
    // output, which is read below.
    text.start("pdftotext", {written.at(0).at(0).toString(), "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString pdf = text.readAllStandardOutput();
    EXPECT_TRUE(pdf.contains("Anti-C"));
    EXPECT_FALSE(pdf.contains("Anti-E"));

    QTest::mouseClick(d.button("unselectAllButton"), Qt::LeftButton);
    EXPECT_EQ(m->rowCount(), 3);
    // Columns 0 to 19 cover the 18 record fields plus the action and user columns.
    for (int c = 0; c < 20; ++c)
        EXPECT_FALSE(m->headerData(c, Qt::Horizontal, Qt::ForegroundRole).isValid()) << c;
    EXPECT_EQ(d.box("tubeFilter")->currentText(), "(All)");
}

TEST(AuditView, DateRangeKeepsItsLimitsAndStopsAtAnUnreadableDate) {
    // The records straddle both limits by one second, plus K5 with no date.
    AuditDesk d({record("31/03/2024 23:59:59", "K1", "OK"),
                 record("01/04/2024 00:00:00", "K2", "OK"),
                 record("01/03/2024 00:00:00", "K3", "OK"),
                 record("29/02/2024 23:59:59", "K4", "OK"), record("", "K5", "OK")});
    ASSERT_TRUE(d.open());
    d.view->findChild<QDateEdit*>("fromDate")->setDate(QDate(2024, 3, 1));
    d.view->findChild<QDateEdit*>("toDate")->setDate(QDate(2024, 3, 31));
    QSignalSpy loaded(d.view.get(), &AuditView::loaded);
    QTest::mouseClick(d.button("startButton"), Qt::LeftButton);
    ASSERT_TRUE(loaded.wait(10000));
    AuditModel* m = d.view->model();
    QStringList cassettes;
    for (int r = 0; r < m->rowCount(); ++r)
        cassettes << d.cell(r, 6);
    // The limits are inclusive to the second: K2 on 1 April and K4 on 29 February fall outside.
    // The dateless K5 is kept and sorted first.
    EXPECT_EQ(cassettes, (QStringList{"K5", "K3", "K1"}));
    EXPECT_EQ(m->headerData(11, Qt::Horizontal).toString(), "Testco");
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Date Time");

    // An unreadable date added to the log makes the next load send a notice naming that text.
    logLine(d.log, record("3x/03/2024 10:00:00", "BAD", "OK"));
    QSignalSpy notice(d.view.get(), &AuditView::notice);
    QTest::mouseClick(d.button("startButton"), Qt::LeftButton);
    ASSERT_TRUE(notice.wait(10000));
    EXPECT_EQ(notice.at(0).at(0).toString(), "'3x/03/2024 10:00:00' is not a valid date and time");
}

TEST(AuditView, AnActionEditAndATickAppendingQcRecordsBothReachTheLog) {
    AuditDesk d({record("01/03/2024 10:00:00", "K1", "NOK")});
    // Opening by the red button is used together with a QC result made ready in the export folder.
    fixtures::writePhoto(d.dir / "photos/QCDEMO01.jpg", fixtures::plainPhoto(640, 240, Qt::white));
    ASSERT_TRUE(d.open(AuditView::Opening::RedButton));
    const fs::path result = d.source / "UP_qc_tube1.tra";
    fs::copy_file(testData("qc/UP_qc_tube1.tra"), result);
    // Backdated 10 seconds so the tick takes the result file as finished.
    fs::last_write_time(result, fs::file_time_type::clock::now() - std::chrono::seconds(10));

    // The tick is queued first: the edit reaches the station while it runs.
    QSignalSpy ticked(d.station.get(), &Station::tickFinished);
    QMetaObject::invokeMethod(d.station.get(), &Station::tick, Qt::QueuedConnection);
    QTableView* table = d.view->table();
    // Column 18 is the action cell. Its editor is a QLineEdit inside the table's viewport.
    const QModelIndex action = d.view->model()->index(0, 18);
    table->setCurrentIndex(action);
    table->edit(action);
    auto* editor = table->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QSignalSpy recorded(d.view.get(), &AuditView::actionRecorded);
    QTest::keyClicks(editor, "cells replaced");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(recorded.wait(30000));
    // The tick may already have finished while the edit was waiting, so a signal counted earlier
    // is accepted before waiting.
    ASSERT_TRUE(ticked.count() > 0 || ticked.wait(30000));

    const std::vector<std::string> lines = readLines(d.log);
    EXPECT_EQ(lines.size(), 5u); // the edited record and the tick's four
    // The edited record is stored again with its empty fields written as "", then the action and
    // the user who recorded it.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "01/03/2024 10:00:00,1,12QC345678901X,A12,31/12/2030,1,K1,KL9,T8Anti-D,"
                        "\"\",1,Anti-D,4,\"\",\"\",3,\"\",NOK,cells replaced,alice"),
              lines.end());
    // The table shows the same action and user as the log line.
    EXPECT_EQ(d.cell(0, 18), "cells replaced");
    EXPECT_EQ(d.cell(0, 19), "alice");
    // The program's own log also gets a line carrying the recorded action text.
    EXPECT_NE(readFile(d.home / "log/log.txt")
                  .find(" Champ Action apr\xE8s modifications: cells replaced"),
              std::string::npos);
}

TEST(AuditView, ActionCellsAreReadOnlyWithNobodyLoggedIn) {
    // An empty user means nobody is logged in, so the action column is read-only and a notice says
    // why.
    AuditDesk d({record("01/03/2024 10:00:00", "K1", "NOK")}, "");
    ASSERT_TRUE(d.open());
    EXPECT_FALSE(d.view->model()->flags(d.view->model()->index(0, 18)) & Qt::ItemIsEditable);
    EXPECT_EQ(d.view->findChild<QLabel*>("noticeLabel")->text(), "Log in to record an action");
    d.view->setOperator("bob");
    // Naming an operator makes only column 18 editable; the verdict column 17 stays read-only.
    EXPECT_TRUE(d.view->model()->flags(d.view->model()->index(0, 18)) & Qt::ItemIsEditable);
    EXPECT_FALSE(d.view->model()->flags(d.view->model()->index(0, 17)) & Qt::ItemIsEditable);
}

TEST(AuditView, RightClickShowsThePictureOrImageNotFoundOrNothing) {
    AuditDesk d({record("01/03/2024 10:00:00", "K1", "OK", "1"),
                 record("02/03/2024 10:00:00", "K2", "OK", "1"),
                 record("03/03/2024 10:00:00", "K3", "OK", "9")});
    // Only K1 on instrument 1 has a picture, named from the OID, R1, the cassette and two numbers.
    fs::create_directories(d.dir / "images/QC/1");
    fixtures::writePhoto(d.dir / "images/QC/1/12QC345678901X_R1_K1_1_2.JPG",
                         fixtures::plainPhoto(60, 30, Qt::blue));
    ASSERT_TRUE(d.open());
    QTableView* table = d.view->table();
    // The view must be shown so visualRect returns real cell geometry for the click position.
    d.view->show();
    // Sends a mouse context-menu event to the centre of column 1 of the row, and returns the two
    // flags pictureLookedUp reports, or an empty list if none came within 10 s.
    auto rightClick = [&](int row) {
        QSignalSpy looked(d.view.get(), &AuditView::pictureLookedUp);
        const QRect cell = table->visualRect(d.view->model()->index(row, 1));
        QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                                table->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(table->viewport(), &event);
        EXPECT_TRUE(looked.wait(10000));
        return looked.isEmpty() ? QList<QVariant>{} : looked.at(0);
    };
    // Both flags true: the folder and the picture were found, and the picture opens in its own
    // window at its real size.
    EXPECT_EQ(rightClick(0), (QList<QVariant>{true, true}));
    auto* window = d.view->findChild<PictureWindow*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->picture().size(), QSize(60, 30));
    window->close();

    // The instrument folder exists but K2 has no picture, so a message box reports it.
    EXPECT_EQ(rightClick(1), (QList<QVariant>{true, false}));
    auto* box = d.view->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Image not Found!");
    box->close();

    EXPECT_EQ(rightClick(2), (QList<QVariant>{false, false})); // no folder for instrument 9
}

TEST(AuditView, IdleTimeClosesTheViewAndPollingResumes) {
    AuditDesk d({record("01/03/2024 10:00:00", "K1", "OK")});
    // Closing a view that was never opened is harmless and resumes polling.
    d.view->closeAudit();
    EXPECT_TRUE(d.polling());

    qint64 idle = 0;
    // The idle time comes from this variable instead of real input, so the test decides when the
    // view counts as unused.
    d.view->setIdleSource([&idle] { return idle; });
    ASSERT_TRUE(d.open());
    EXPECT_FALSE(d.polling());
    QSignalSpy closed(d.view.get(), &AuditView::closed);
    // At 0 ms idle, nothing closes the view within 1.5 s.
    EXPECT_FALSE(closed.wait(1500)); // still in use
    idle = 31000;                    // more than the default Timeout of 30 s
    ASSERT_TRUE(closed.wait(3000));
    EXPECT_FALSE(d.view->isOpen());
    EXPECT_TRUE(d.polling());
}

} // namespace
} // namespace gelmira

namespace gelmira {
namespace {

TEST(ReportsMenu, MonthlyAndExpiredLotReportsAnswerTheMenu) {
    const QDate lastMonth = QDate::currentDate().addMonths(-1);
    // The record is dated the 2nd of last month, so the monthly report has one record to cover.
    AuditDesk d({record(shortDate(QDate(lastMonth.year(), lastMonth.month(), 2)) + " 10:00:00",
                        "LASTMONTH", "OK")});
    QString answer;
    // The answer arrives through the callback, so the test polls it instead of waiting for a
    // signal.
    requestMonthlyReport(queuedCalls(d.station.get()), d.view.get(),
                         [&answer](const QString& t) { answer = t; });
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return !answer.isEmpty(); }, 10000));
    EXPECT_TRUE(answer.endsWith(".pdf")) << answer.toStdString();
    EXPECT_TRUE(fs::exists(answer.toStdString()));

    answer.clear();
    requestExpiredLotReport(queuedCalls(d.station.get()), d.view.get(),
                            [&answer](const QString& t) { answer = t; });
    ASSERT_TRUE(QTest::qWaitFor([&answer] { return !answer.isEmpty(); }, 10000));
    // The only lot in the log expires on 31/12/2030, so the report answers with text rather than a
    // file path.
    EXPECT_EQ(answer, "No expired lot");
}

} // namespace
} // namespace gelmira

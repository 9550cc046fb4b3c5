/*
 * Drives Station, the object behind each polling tick, one call at a time and checks what it
 * reports and leaves on disk. The tests cover results taken from the source folder, folder lamps
 * and the icon, purges and log rotation, the polling timer, start-up failures and the QC log. Each
 * fixture test writes settings through Home and builds a station with started(). It then calls
 * tick(), pause(), startPolling() or runOnState() and compares the returned Outcome, the
 * observer's records and the files. A setting written between two ticks is seen by the second one,
 * and the timer and thread tests also need Qt's event loop.
 */
#include "app/qc_commands.h"
#include "app/station.h"
#include "app_fixture.h"
#include "fixtures/cassette_photo.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/housekeeping.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Outcome = Station::Outcome;

struct StationTest : ::testing::Test {
    Home home;
    // started() gives each station the address of this observer; as a fixture member it outlives
    // the station a test body keeps in a local.
    RecordingObserver observer;

    // startUp is checked with EXPECT rather than ASSERT because gtest's ASSERT macros only work in
    // functions returning void, so a failed start-up is reported and the test goes on with the
    // station. The executable name matters: LampsAndIcon passes 1lab to get instance 1.
    std::unique_ptr<Station> started(const std::string& executable = "gelmira") {
        auto station = std::make_unique<Station>(home.home, home.home / executable);
        station->setObserver(&observer);
        EXPECT_TRUE(station->startUp());
        return station;
    }

    // Six folders that exist and take files.
    void allFoldersWritable() {
        // Each of the four keys gets a folder created under home.dir and a key=path line, and all
        // the lines go to home.config in one write.
        std::string ini;
        for (const char* key : {"Images_Source", "ImageDest", "QCDest", "QCReportDest"}) {
            fs::create_directories(home.dir / key);
            ini += std::string(key) + "=" + (home.dir / key).string() + "\n";
        }
        home.config(ini);
    }
};

TEST_F(StationTest, ErrorEndsTheTickReachesTheObserverAndTheNextTickRuns) {
    auto station = started();
    // Cycle=soon is not a number, so reading the settings fails and the tick ends before the
    // intake: the result stays in the source folder and the single observer message names the key.
    home.config("Cycle=soon\n");
    home.result("UP1.tra", {hLine(), lLine()});
    EXPECT_EQ(station->tick(), Outcome::Failed);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_NE(observer.messages[0].find("Cycle"), std::string::npos) << observer.messages[0];
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra")) << "the tick ended before the intake";
    // lastError holds the same text that went to the observer.
    EXPECT_EQ(station->lastError(), observer.messages[0]);

    // With a valid setting the next tick runs normally: no new message, the file is taken, and the
    // period becomes 5 seconds, held in milliseconds as 5000.
    home.config("Cycle=5\n");
    EXPECT_EQ(station->tick(), Outcome::Completed);
    EXPECT_EQ(observer.messages.size(), 1u);
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_EQ(station->pollingPeriod(), 5000);
}

TEST_F(StationTest, IntakeLampGoesOffAlsoWhenTheIntakeFails) {
    auto station = started();
    // The test makes blocked a plain file in the program folder, so this Dest setting gives no
    // usable folder and the tick fails during the intake.
    home.config("Dest=\\blocked\n");
    writeFile(home.home / "blocked", "not a folder");
    home.result("UP1.tra", {hLine(), lLine()});
    EXPECT_EQ(station->tick(), Outcome::Failed);
    // The lamp records both changes in order, on then off, so the failure does not leave it lit.
    EXPECT_EQ(observer.intakeLamp, (std::vector<bool>{true, false}));
    EXPECT_EQ(observer.pauseText, "") << "the tick's other steps still run";
}

TEST_F(StationTest, LampsAndIcon) {
    allFoldersWritable();
    // The executable name starts with 1, so the icons in play are 1v.ico and 1r.ico; 0r.ico is
    // there to show that the instance-0 icon is not picked.
    writeFile(home.home / "1v.ico", "icon");
    writeFile(home.home / "1r.ico", "icon");
    writeFile(home.home / "0r.ico", "icon");
    auto station = started("1lab");
    ASSERT_EQ(station->tick(), Outcome::Completed);
    // With all four folders made writable, every lamp is enabled and on; the Source hint shows a
    // full path, the Dest hint shows \Dest as it stands.
    for (const auto& [which, lamp] : observer.lamps)
        EXPECT_TRUE(lamp.enabled && lamp.on) << int(which);
    EXPECT_EQ(observer.lamps[FolderLamp::Source].hint, "Source: " + home.source.string());
    EXPECT_EQ(observer.lamps[FolderLamp::Dest].hint, "Dest: \\Dest");
    EXPECT_EQ(observer.icon, home.home / "1v.ico");

    // A folder that exists but takes no new file (a probe file left behind):
    // disabled; deleted later: off, still disabled until found writable again.
    writeFile(home.dir / "QCDest" / "chk.tmp", "");
    station->tick();
    EXPECT_FALSE(observer.lamps[FolderLamp::QCDest].enabled);
    EXPECT_TRUE(observer.lamps[FolderLamp::QCDest].on);
    // A single disabled lamp is enough to switch the icon to 1r.ico.
    EXPECT_EQ(observer.icon, home.home / "1r.ico");
    // Removing the folder turns the lamp off while enabled stays false; only recreating the
    // folder, so a probe can be written again, restores both.
    fs::remove_all(home.dir / "QCDest");
    station->tick();
    EXPECT_FALSE(observer.lamps[FolderLamp::QCDest].enabled);
    EXPECT_FALSE(observer.lamps[FolderLamp::QCDest].on);
    fs::create_directories(home.dir / "QCDest");
    station->tick();
    EXPECT_TRUE(observer.lamps[FolderLamp::QCDest].enabled);
    EXPECT_TRUE(observer.lamps[FolderLamp::QCDest].on);

    // An executable whose name does not begin with 1 to 4 keeps the instance
    // number; an empty QCReportDest means a red icon.
    Home other;
    RecordingObserver seen;
    writeFile(other.home / "0r.ico", "icon");
    // plain is declared after seen, so it is destroyed first and never outlives the observer it
    // was given.
    Station plain(other.home, other.home / "gelmira");
    plain.setObserver(&seen);
    ASSERT_TRUE(plain.startUp());
    // other configures no QCReportDest, so that lamp is off and the icon is the red one of
    // instance 0.
    plain.tick();
    EXPECT_FALSE(seen.lamps[FolderLamp::QCReportDest].on);
    EXPECT_EQ(seen.icon, other.home / "0r.ico");
}

TEST_F(StationTest, PurgeAndRotationInTheTick) {
    // Files eight days old are made by setting their modification time back against the current
    // file clock.
    const auto now = fs::file_time_type::clock::now();
    const auto eightDays = std::chrono::hours(24 * 8);
    fs::create_directories(home.dir / "keep");
    writeFile(home.dir / "keep" / "old.jpg", "x");
    fs::last_write_time(home.dir / "keep" / "old.jpg", now - eightDays);
    for (const char* folder : {"Dest", "Dest2"}) {
        writeFile(home.home / folder / "old.tra", "x");
        fs::last_write_time(home.home / folder / "old.tra", now - eightDays);
        writeFile(home.home / folder / "new.tra", "x");
    }
    // keepimagedays=0 is accepted but switches off the purge of the keep folder, while the
    // eight-day-old results in Dest and Dest2 are still removed.
    home.config("keepimagepath=" + (home.dir / "keep").string() + "\nkeepimagedays=0\n");
    auto station = started();
    // Written after startUp so the sizes at the first tick are exactly these: log.txt one byte
    // over kLogRotationBytes, debug.txt exactly at it.
    writeFile(home.home / "log" / "log.txt", std::string(kLogRotationBytes + 1, 'x'));
    writeFile(home.home / "debug.txt", std::string(kLogRotationBytes, 'x'));

    ASSERT_EQ(station->tick(), Outcome::Completed);
    for (const char* folder : {"Dest", "Dest2"}) {
        EXPECT_FALSE(fs::exists(home.home / folder / "old.tra")) << folder;
        EXPECT_TRUE(fs::exists(home.home / folder / "new.tra")) << folder;
    }
    EXPECT_TRUE(fs::exists(home.dir / "keep" / "old.jpg")) << "keepimagedays 0: no purge";
    // Only the file above the limit is rotated: log.txt is emptied and exactly one archive
    // appears, while debug.txt at the limit keeps its size.
    EXPECT_EQ(fileSizeBytes(home.home / "log" / "log.txt"), 0);
    EXPECT_EQ(fileSizeBytes(home.home / "debug.txt"), kLogRotationBytes);
    int archives = 0;
    for (const auto& entry : fs::directory_iterator(home.home / "log"))
        archives += entry.path().filename().string().rfind("log_2", 0) == 0;
    EXPECT_EQ(archives, 1);

    // 00 and -1 are also accepted as meaning no purge, so the tick completes and the image stays.
    for (const char* none : {"00", "-1"}) {
        home.config("keepimagepath=" + (home.dir / "keep").string() + "\nkeepimagedays=" + none +
                    "\n");
        ASSERT_EQ(station->tick(), Outcome::Completed);
        EXPECT_TRUE(fs::exists(home.dir / "keep" / "old.jpg")) << none;
    }
    // With 7 days, an image 8 days old is past the limit and is removed.
    home.config("keepimagepath=" + (home.dir / "keep").string() + "\nkeepimagedays=7\n");
    ASSERT_EQ(station->tick(), Outcome::Completed);
    EXPECT_FALSE(fs::exists(home.dir / "keep" / "old.jpg"));

    // A value that is not a number fails the tick, and the message names the key.
    home.config("keepimagepath=" + (home.dir / "keep").string() + "\nkeepimagedays=a week\n");
    EXPECT_EQ(station->tick(), Outcome::Failed);
    EXPECT_NE(observer.messages.back().find("keepimagedays"), std::string::npos);
}

TEST_F(StationTest, TimerFollowsCyclePauseAndZeroCycle) {
    auto station = started();
    // Creating and starting up the station leaves the timer off; startPolling starts it with a
    // first period of 1000 ms.
    EXPECT_FALSE(station->timerActive());
    station->startPolling();
    EXPECT_TRUE(station->timerActive());
    EXPECT_EQ(station->pollingPeriod(), 1000) << "the first tick a second after start";

    // Each tick reads Cycle in seconds and sets the period: 60 gives 60000 ms and the timer keeps
    // running.
    home.config("Cycle=60\n");
    station->tick();
    EXPECT_EQ(station->pollingPeriod(), 60000);
    EXPECT_TRUE(station->timerActive());
    EXPECT_EQ(observer.pauseText, "");

    // pause toggles: the first call stops the timer and reports PAUSE, the second restarts it and
    // reports Started.
    station->pause();
    EXPECT_FALSE(station->timerActive());
    EXPECT_EQ(observer.pauseText, "PAUSE");
    station->pause();
    EXPECT_TRUE(station->timerActive());
    EXPECT_EQ(observer.pauseText, "Started");

    // Cycle=0 gives a period of 0, and the tick stops the timer instead of setting it.
    home.config("Cycle=0\n");
    station->tick();
    EXPECT_FALSE(station->timerActive()) << "a zero period stops the timer";
}

TEST_F(StationTest, TicksFireFromTheTimer) {
    // The first tick a second after polling starts; it reads Cycle=0 and stops the timer.
    home.config("Cycle=0\n");
    auto station = started();
    int ticks = 0;
    // tickFinished carries a bool; only the number of emissions matters here.
    QObject::connect(station.get(), &Station::tickFinished, [&ticks](bool) { ++ticks; });
    station->startPolling();
    QElapsedTimer clock;
    clock.start();
    // Events are processed in slices of up to 50 ms for at most 5 s, so a timer that never fires
    // ends the wait instead of hanging the test.
    while (ticks == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ticks, 1);
    // 900 rather than 1000 leaves room for timer imprecision; exactly one tick shows that Cycle=0
    // stopped the timer before a second one.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_FALSE(station->timerActive());
}

TEST_F(StationTest, RunsOnAThreadOfItsOwn) {
    // As the window runs it: moved to a worker thread, commanded by queued calls.
    struct ThreadObserver : StationObserver {
        // Written on the worker thread and read on the test thread, hence atomic; caller is fixed
        // to the test thread when the observer is built.
        std::atomic<bool> otherThread{false};
        Qt::HANDLE caller = QThread::currentThreadId();
        void intakeLampChanged(bool) override {
            otherThread = QThread::currentThreadId() != caller;
        }
    } seen;
    home.config("Cycle=0\n");
    home.result("UP1.tra", {hLine(), lLine()});
    // Allocated with new because deleteLater, run when the worker finishes, deletes it; startUp
    // runs before moveToThread, on the test thread.
    auto* station = new Station(home.home, home.home / "gelmira");
    station->setObserver(&seen);
    ASSERT_TRUE(station->startUp());
    QThread worker;
    station->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, station, &QObject::deleteLater);
    worker.start();

    QSignalSpy finished(station, &Station::tickFinished);
    // The queued call makes startPolling run on the worker thread, as a command from the window
    // would.
    QMetaObject::invokeMethod(station, &Station::startPolling, Qt::QueuedConnection);
    EXPECT_TRUE(finished.wait(5000));
    ASSERT_EQ(finished.count(), 1);
    // The bool of the first emission is true here, and the result has left the source folder.
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_TRUE(seen.otherThread);
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    // quit ends the worker's event loop, finished then triggers deleteLater, and wait returns once
    // the thread has stopped.
    worker.quit();
    worker.wait();
}

TEST_F(StationTest, TicksNeverOverlap) {
    // A tick asked for from inside a tick (as a message loop inside a tick
    // could) is refused, and so is a command.
    struct Reentrant : RecordingObserver {
        Station* station = nullptr;
        std::vector<Outcome> inner;
        void intakeLampChanged(bool on) override {
            // Both calls are made while the outer tick is still running, and both are refused with
            // Skipped.
            if (on && station) {
                inner.push_back(station->tick());
                inner.push_back(station->runOnState([](StationState&) {}));
            }
        }
    } reentrant;
    Station station(home.home, home.home / "gelmira");
    station.setObserver(&reentrant);
    ASSERT_TRUE(station.startUp());
    // Set only after startUp, so any intake lamp change during start-up does not re-enter.
    reentrant.station = &station;
    // The outer tick still completes after refusing both inner calls.
    EXPECT_EQ(station.tick(), Outcome::Completed);
    EXPECT_EQ(reentrant.inner, (std::vector<Outcome>{Outcome::Skipped, Outcome::Skipped}));
}

TEST_F(StationTest, ExportRunsOnlyWhenItsFolderIsSet) {
    auto station = started();
    // Without Dest_Valorigen the result handled by the tick stays in Dest.
    home.result("UP1.tra", {hLine(), lLine()});
    ASSERT_EQ(station->tick(), Outcome::Completed);
    EXPECT_TRUE(fs::exists(home.home / "Dest" / "UP1.tra")) << "no export: the copy stays";

    fs::create_directories(home.dir / "valorigen");
    fs::copy_file(testData("export/Base.txt"), home.home / "Base.txt");
    // With the export folder set and the template copied, the next tick moves the copy already in
    // Dest on to Dest2.
    home.config("Dest_Valorigen=" + (home.dir / "valorigen").string() + "\n");
    ASSERT_EQ(station->tick(), Outcome::Completed) << station->lastError();
    EXPECT_FALSE(fs::exists(home.home / "Dest" / "UP1.tra"));
    EXPECT_TRUE(fs::exists(home.home / "Dest2" / "UP1.tra")) << "handled by the export";
}

TEST_F(StationTest, StartupFailuresTellWhetherTheProgramEnds) {
    Station station(home.home, home.home / "gelmira");
    station.setObserver(&observer);
    // A setting that cannot be read fails startUp, but startupEndsProgram stays false.
    home.config("QCPerDelay=a week\n");
    EXPECT_FALSE(station.startUp());
    EXPECT_FALSE(station.startupEndsProgram()) << "a bad setting leaves the window open";
    // The empty config clears the bad setting, so the second failure comes only from the absent
    // QC_Target.xls, which ends the program with this exact message.
    home.config("");
    fs::remove(home.home / "QC_Target.xls");
    EXPECT_FALSE(station.startUp());
    EXPECT_TRUE(station.startupEndsProgram());
    EXPECT_EQ(observer.messages.back(), "File QC_Target.xls not present!");
}

TEST_F(StationTest, CommandsShareTheErrorBoundary) {
    auto station = started();
    // runOnState runs the function on the station's state inside the same error handling as a
    // tick: a normal return gives Completed, a GelmiraError gives Failed with its text as the
    // message.
    EXPECT_EQ(station->runOnState([](StationState& s) { s.user = "x"; }), Outcome::Completed);
    EXPECT_EQ(station->state().user, "x");
    EXPECT_EQ(station->runOnState([](StationState&) { throw GelmiraError("Lot not found"); }),
              Outcome::Failed);
    EXPECT_EQ(observer.messages.back(), "Lot not found");
}

} // namespace
} // namespace gelmira

namespace gelmira {
namespace {

TEST(StationErrors, AnUnexpectedErrorKeepsItsTypeAndTextInTheMessageAndTheLog) {
    test::TempDir dir;
    // No startUp runs in this test, so it makes the log folder the error line is written to
    // itself.
    fs::create_directories(dir / "log");
    Station station(dir.path(), dir / "gelmira");
    test::RecordingObserver observer;
    station.setObserver(&observer);
    // A standard exception is reported with its type and what(); a thrown value without text, here
    // an int, with its type only.
    station.runOnState([](StationState&) { throw std::out_of_range("vector index 7 of 3"); });
    station.runOnState([](StationState&) { throw 42; });
    ASSERT_EQ(observer.messages.size(), 2u);
    EXPECT_EQ(observer.messages[0], "Unexpected error (std::out_of_range): vector index 7 of 3");
    EXPECT_EQ(observer.messages[1], "Unexpected error (int)");
    const std::string log = test::readFile(dir / "log" / "log.txt");
    // The search starts at a space and ends with CRLF, so it checks the line's text and ending but
    // not what precedes the space.
    EXPECT_NE(log.find(" Unexpected error (std::out_of_range): vector index 7 of 3\r\n"),
              std::string::npos)
        << log;
}

// Handling a QC cassette appends its records; the log is sorted again in the
// next tick that records no QC cassette, before a command reads it, and after
// a restart that came between the two.
TEST_F(StationTest, TheQcLogIsTidiedOnceTheQcCassettesAreHandled) {
    // Picture folders from the fixture, plus the QC target from test data replacing the one Home
    // provides.
    home.config(home.pictureFolders());
    fs::copy_file(testData("qc/QC_Target.xls"), home.home / "QC_Target.xls",
                  fs::copy_options::overwrite_existing);
    // The cassette's photograph, which the intake needs before it takes the result.
    fixtures::writePhoto(home.dir / "photos/QCDEMO01.jpg");
    const fs::path log = home.home / "QC/log.txt";
    // Sorted by its text, a record of the 20th comes after the new ones of the 10th.
    const std::string old = "20/01/2026 08:00:00,VISION-1,QC1,L7,28/10/2026,1,50500000,123D,,,"
                            "1,Anti-A,4,0,,3,,OK";
    fs::create_directories(log.parent_path());
    writeLines(log, {old});
    // Sorted means five lines, the old record plus the cassette's four, with the old one last.
    auto isSorted = [&log, &old] {
        const auto lines = readLines(log);
        return lines.size() == 5 && lines.back() == old;
    };

    auto station = started();
    home.dropTestData("qc/UP_qc_tube1.tra", "UP_qc_tube1.tra");
    // This tick records the QC cassette and only appends, so the old line is still first.
    EXPECT_EQ(station->tick(), Outcome::Completed);
    ASSERT_EQ(readLines(log).size(), 5u);
    EXPECT_EQ(readLines(log).front(), old) << "the cassette's records were appended";
    // The next tick handles no QC cassette and sorts the log.
    EXPECT_EQ(station->tick(), Outcome::Completed);
    EXPECT_TRUE(isSorted());

    // A command reading the log finds it sorted although no tick ran since.
    home.dropTestData("qc/UP_qc_tube1.tra", "UP_qc_tube2.tra");
    writeLines(log, {old});
    EXPECT_EQ(station->tick(), Outcome::Completed);
    EXPECT_EQ(readLines(log).front(), old);
    // No tick runs between the append and this command, yet the log is sorted afterwards.
    station->runOnState([](StationState& s) { checkScreeningCells(s); });
    EXPECT_TRUE(isSorted());

    // Stopped before the log was sorted: the next station sorts it.
    home.dropTestData("qc/UP_qc_tube1.tra", "UP_qc_tube3.tra");
    writeLines(log, {old});
    EXPECT_EQ(station->tick(), Outcome::Completed);
    // Destroying the station here leaves the log unsorted on disk, as a stop before the next tick
    // would.
    station.reset();
    EXPECT_EQ(readLines(log).front(), old);
    // A new station on the same folders sorts it by the end of its first tick.
    station = started();
    EXPECT_EQ(station->tick(), Outcome::Completed);
    EXPECT_TRUE(isSorted());
}

} // namespace
} // namespace gelmira

// What becomes of results when folders are missing, full, read-only or not
// mounted, and when photographs come late: results wait and are handled again,
// and every output is made exactly once.
#include "app/intake.h"
#include "app/result_queue.h"
#include "app/station.h"
#include "lab_fixture.h"
#include "platform/files.h"
#include "support/fault_mounts.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;
using Outcome = Station::Outcome;

// The intake's clock and its pause both read and move now, so waits inside the intake cost no real
// time and a test decides exactly when the two-minute photograph wait runs out.
struct FakeTime {
    Intake::TimePoint now = std::chrono::system_clock::now();
    Intake intake() {
        return Intake([this] { return now; },
                      [this](std::chrono::milliseconds pause) { now += pause; });
    }
};

// A lab with a started station whose intake runs on our clock.
struct Running {
    Lab lab;
    RecordingObserver observer;
    FakeTime time;
    std::unique_ptr<Station> station;

    // Any extra config lines are written before the station starts, so start-up reads them.
    void start(const std::string& extra = "") {
        lab.config(extra);
        station = std::make_unique<Station>(lab.home, lab.home / "gelmira-cli");
        station->setObserver(&observer);
        ASSERT_TRUE(station->startUp());
        // Swapped in after startUp, so every later tick's intake runs on the fake clock.
        station->intake() = time.intake();
    }
    // Each tick first moves the clock on by 30 seconds, so the Nth tick runs N times 30 seconds
    // after start unless a test adds more.
    Outcome tick() {
        time.now += std::chrono::seconds(30);
        return station->tick();
    }
    // Time stamps are cut off so that lines from different ticks can be compared, and a picture
    // handled twice shows up as two equal lines.
    std::vector<std::string> pictureLog() const {
        return Lab::linesWithoutTime(lab.home / "log.txt");
    }
    // Working copies of results from instrument 1 wait in this folder until they are handled.
    fs::path work(const std::string& name) const { return lab.home / "Work" / "1" / name; }
    std::string lastMessage() const {
        return observer.messages.empty() ? std::string() : observer.messages.back();
    }
    // The queue is listed from a fresh Settings that knows only the home folder, so the check does
    // not lean on the running station's state.
    ResultQueue queue() const {
        Settings settings;
        settings.home = lab.home;
        return listResultQueue(settings);
    }
};

// Three results of two cassettes each, with their photographs.
void threeResults(Lab& lab) {
    // Two photographs for each result, all written before the station starts, so only the folder
    // faults set up by a test can hold a result back.
    for (int i = 1; i <= 3; ++i) {
        const std::string n = std::to_string(i);
        lab.result("UP" + n + ".tra", "S00" + n, {"IMG" + n + "1AB.jpg", "IMG" + n + "2CD.jpg"});
        lab.photograph("IMG" + n + "1AB.jpg");
        lab.photograph("IMG" + n + "2CD.jpg");
    }
}

// Each of the three results handled once: six pictures, three uploads, six
// picture log lines, nothing left waiting.
void expectHandledOnce(const Running& r) {
    // Six pictures are three results of two photographs each; three uploads are one per result.
    EXPECT_EQ(listFiles(r.lab.pictures, "*.JPG").size(), 6u);
    EXPECT_EQ(listFiles(r.lab.lis, "*.UPL").size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        const fs::path upload = r.lab.lis / ("S00" + std::to_string(i) + "_0.UPL");
        ASSERT_TRUE(fs::exists(upload)) << i;
        EXPECT_NE(readFile(upload).find(".JPG|"), std::string::npos) << "with its pictures";
    }
    const auto log = r.pictureLog();
    EXPECT_EQ(log.size(), 6u);
    // Logging a picture twice in a row would leave two equal neighbouring lines.
    EXPECT_EQ(std::adjacent_find(log.begin(), log.end()), log.end()) << "a picture logged twice";
    EXPECT_TRUE(r.queue().waiting.empty());
}

TEST(ResultHandling, AMissingLisFolderMakesResultsWaitThenEachIsUploadedOnce) {
    Running r;
    threeResults(r.lab);
    // The LIS folder is gone before start-up, so every result waits from the first tick.
    fs::remove(r.lab.lis);
    r.start();
    // Five failed ticks in a row, each naming the missing folder, while every working copy stays
    // put.
    for (int t = 0; t < 5; ++t) {
        EXPECT_EQ(r.tick(), Outcome::Failed) << "tick " << t;
        EXPECT_NE(r.lastMessage().find(r.lab.lis.string()), std::string::npos) << r.lastMessage();
    }
    EXPECT_TRUE(fs::exists(r.work("UP1.tra")) && fs::exists(r.work("UP3.tra")));
    EXPECT_EQ(r.queue().waiting.size(), 3u);
    EXPECT_NE(r.queue().waiting[0].reason.find("InfoToLis"), std::string::npos);

    // Once the folder is back, a single tick handles all three results, and after five failed
    // attempts each output is still made only once.
    fs::create_directories(r.lab.lis);
    EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
    expectHandledOnce(r);
}

TEST(ResultHandling, AFullOrReadOnlyPictureFolderMakesResultsWaitUntilItIsMended) {
    // Each case gets its own Running, so the full and read-only runs share no files.
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        Running r;
        threeResults(r.lab);
        r.start();
        {
            std::unique_ptr<ScopedTmpfs> disk;
            std::unique_ptr<ScopedReadOnly> readOnly;
            if (full) {
                // A 64 KiB tmpfs mounted over the pictures folder stands for a full disk; the test
                // is skipped where it cannot be mounted.
                disk = std::make_unique<ScopedTmpfs>(r.lab.pictures, 64 * 1024);
                GELMIRA_SKIP_UNLESS_MOUNTED(*disk);
            } else {
                readOnly = std::make_unique<ScopedReadOnly>(r.lab.pictures);
                GELMIRA_SKIP_UNLESS_MOUNTED(*readOnly);
            }
            // With the folder broken, no tick completes and no upload goes out.
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(r.tick(), Outcome::Failed);
            EXPECT_NE(r.lastMessage().find(r.lab.pictures.string()), std::string::npos)
                << r.lastMessage();
            EXPECT_EQ(r.queue().waiting.size(), 3u);
            EXPECT_TRUE(listFiles(r.lab.lis, "*.UPL").empty()) << "no upload without pictures";
        }
        // The block has ended, so the mount or the read-only setting is undone and this tick finds
        // the folder mended.
        EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
        expectHandledOnce(r);
    }
}

TEST(ResultHandling, AnUnreachablePhotographFolderMakesResultsWait) {
    Running r;
    threeResults(r.lab);
    const fs::path away = r.lab.dir / "photos-away";
    // Moving the photograph folder away makes it unreachable without deleting the photographs, so
    // they can come back unchanged.
    fs::rename(r.lab.photos, away);
    r.start();
    EXPECT_EQ(r.tick(), Outcome::Failed);
    EXPECT_NE(r.lastMessage().find("Images_Source"), std::string::npos) << r.lastMessage();
    EXPECT_TRUE(listFiles(r.lab.lis, "*.UPL").empty()) << "no upload goes out without pictures";
    // Nothing is copied into the pictures folder while a photograph cannot be read.
    EXPECT_TRUE(Lab::filesUnder(r.lab.pictures).empty());

    fs::rename(away, r.lab.photos);
    EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
    expectHandledOnce(r);
}

TEST(ResultHandling, AShareIsReachableOnlyWhileItIsMounted) {
    Running r;
    const fs::path share = r.lab.dir / "unc" / "imaging" / "cassettes";
    fs::create_directories(share / "photos");
    r.lab.result("UP1.tra", "S001", {"IMG11AB.jpg"});
    writeFile(share / "photos" / "IMG11AB.jpg", photographBytes());
    // The backslash share name is mapped under UNCRoot, so it resolves to
    // dir/unc/imaging/cassettes/photos.
    r.lab.imagesSource = "\\\\imaging\\cassettes\\photos";
    r.start("UNCRoot=" + (r.lab.dir / "unc").string() + "\n");
    // Folders lie under the share's mount point, but nothing is mounted there.
    EXPECT_EQ(r.tick(), Outcome::Failed);
    EXPECT_NE(r.lastMessage().find("Cannot reach"), std::string::npos) << r.lastMessage();

    // The share comes up (an empty mount point is down: the folder is gone).
    fs::remove_all(share / "photos");
    // The 4 MiB tmpfs is mounted over the share, hiding whatever was written there before, so the
    // mount point starts empty.
    ScopedTmpfs mounted(share, 4 * 1024 * 1024);
    GELMIRA_SKIP_UNLESS_MOUNTED(mounted);
    EXPECT_EQ(r.tick(), Outcome::Failed) << "an empty mount point holds no photograph folder";
    fs::create_directories(share / "photos");
    writeFile(share / "photos" / "IMG11AB.jpg", photographBytes());
    // With the folder and photograph under the mount, the share counts as reachable and the result
    // completes.
    EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
    EXPECT_EQ(listFiles(r.lab.pictures, "*.JPG").size(), 1u);
}

TEST(ResultHandling, APhotographWrittenAfterItsResultIsWaitedForTwoMinutes) {
    Running r;
    r.lab.result("UP1.tra", "S001", {"IMG11AB.jpg"});
    r.lab.result("UP2.tra", "S002", {"IMG21AB.jpg"});
    r.start();
    // Neither photograph exists yet, so both results wait and the message names the first one
    // missing.
    EXPECT_EQ(r.tick(), Outcome::Failed);
    EXPECT_NE(r.lastMessage().find("Waiting for the photograph IMG11AB.jpg"), std::string::npos)
        << r.lastMessage();
    r.lab.photograph("IMG11AB.jpg"); // comes a minute after its result
    EXPECT_EQ(r.tick(), Outcome::Failed) << "UP2 still waits";
    EXPECT_EQ(listFiles(r.lab.pictures, "*.JPG").size(), 1u) << "UP1 has its picture";
    // The handled result's working copy is removed from the Work folder.
    EXPECT_FALSE(fs::exists(r.work("UP1.tra")));

    // UP2's photograph never comes: two minutes after its result was taken
    // it is "not found".
    r.time.now += std::chrono::seconds(60);
    EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
    EXPECT_FALSE(fs::exists(r.work("UP2.tra")));
    EXPECT_EQ(listFiles(r.lab.pictures, "*.JPG").size(), 1u);
    // The result is uploaded even though its photograph never came.
    EXPECT_TRUE(fs::exists(r.lab.lis / "S002_0.UPL")) << "uploaded without a picture";
}

TEST(ResultHandling, ASettingThatIsNotANumberMakesResultsWaitNotFail) {
    Running r;
    fs::create_directories(r.lab.dir / "resized");
    r.lab.result("UP1.tra", "S001", {"IMG11AB.jpg"});
    r.lab.photograph("IMG11AB.jpg");
    // ResizeFactor is not a number, so resizing cannot run.
    r.start("ResizedImageDest=" + (r.lab.dir / "resized").string() + "\nResizeFactor=half\n");
    for (int t = 0; t < 5; ++t)
        EXPECT_EQ(r.tick(), Outcome::Failed);
    EXPECT_NE(r.lastMessage().find("half"), std::string::npos) << r.lastMessage();
    EXPECT_TRUE(fs::exists(r.work("UP1.tra"))) << "still waits: the setting is at fault";
    // A fault in the settings keeps the result waiting and never moves it to the Failed folder.
    EXPECT_FALSE(fs::exists(r.lab.home / "Failed"));

    // The corrected config is written while the station runs and is picked up by the next tick.
    r.lab.config("ResizedImageDest=" + (r.lab.dir / "resized").string() + "\nResizeFactor=50\n");
    EXPECT_EQ(r.tick(), Outcome::Completed) << r.lastMessage();
    EXPECT_EQ(listFiles(r.lab.dir / "resized", "*.JPG").size(), 1u);
    // Six attempts in all (five failed, one completed) leave a single picture log line.
    EXPECT_EQ(r.pictureLog().size(), 1u) << "its picture logged once over six attempts";
}

TEST(ResultHandling, ThePurgeKeepsTheCopiesOfWaitingAndFailedResults) {
    Running r;
    r.lab.result("UP1.tra", "S001", {"IMG11AB.jpg"}); // waits for its photograph
    // An extra field separator on the record's second line makes it fail the record check.
    auto corrupt = Lab::resultLines("S002", {"IMG21AB.jpg"});
    corrupt[1] += "|";
    writeLines(r.lab.source / "UP2.tra", corrupt); // fails the record check
    r.lab.result("UP3.tra", "S003", {});           // handled
    r.start();
    // This one tick leaves UP1 waiting, moves UP2 to Failed and handles UP3, each with a copy in
    // Dest.
    r.tick();
    ASSERT_TRUE(fs::exists(r.work("UP1.tra")));
    ASSERT_TRUE(fs::exists(r.lab.home / "Failed" / "UP2.tra"));
    // A copy moved on to Dest2 under a numbered name is a copy all the same.
    fs::create_directories(r.lab.home / "Dest2");
    fs::rename(r.lab.home / "Dest" / "UP2.tra", r.lab.home / "Dest2" / "UP2_2.tra");
    // Thirty days back, so age alone would have every copy purged.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (const fs::path& copy :
         {r.lab.home / "Dest" / "UP1.tra", r.lab.home / "Dest2" / "UP2_2.tra",
          r.lab.home / "Dest" / "UP3.tra"})
        fs::last_write_time(copy, old);
    r.tick();
    EXPECT_TRUE(fs::exists(r.lab.home / "Dest" / "UP1.tra")) << "waiting";
    EXPECT_TRUE(fs::exists(r.lab.home / "Dest2" / "UP2_2.tra")) << "failed";
    // Of the three aged copies, only the one for a handled result is removed.
    EXPECT_FALSE(fs::exists(r.lab.home / "Dest" / "UP3.tra")) << "handled: purged";
}

TEST(ResultHandling, AStopRequestEndsTheTickBetweenResults) {
    Running r;
    threeResults(r.lab);
    r.start();
    int composed = 0;
    // Counts the interpretation lamp going off and requests a stop the first time, so the stop
    // arrives while the tick is still among its results.
    struct StopAfterFirst : RecordingObserver {
        StationState* state = nullptr;
        int* composed = nullptr;
        void interpretationLampChanged(bool on) override {
            if (!on && ++*composed == 1)
                state->stop.request();
        }
    } stopper;
    stopper.state = &r.station->state();
    stopper.composed = &composed;
    r.station->setObserver(&stopper);
    r.tick();
    // The result that was in hand when the stop came is uploaded.
    EXPECT_EQ(listFiles(r.lab.lis, "*.UPL").size(), 1u) << "the result being handled finished";
    EXPECT_EQ(r.queue().waiting.size(), 2u) << "the others wait for the next start";
}

} // namespace
} // namespace gelmira

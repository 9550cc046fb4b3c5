// One station per program folder, with real gelmira-cli processes on a real
// folder: the lock, the commands handed to the polling station, and stopping.
#include "app/instance_lock.h"
#include "app_fixture.h"
#include "fixtures/cassette_photo.h"
#include "platform/files.h"
#include "support/cli_process.h"
#include "support/fault_mounts.h"

#include <csignal>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The exact refusal text a second station prints for this folder.
std::string anotherGelmira(const Home& home) {
    return "Another Gelmira is already running in " + home.home.string();
}

// Only regular files count; a folder that is missing or unreadable stops the loop and gives 0.
int filesIn(const fs::path& folder) {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file();
    return n;
}

// Header-only result files: quick each, a long tick together.
void manyResults(Home& home, int count) {
    // Starting at 100000 gives every name the same number of digits.
    for (int i = 0; i < count; ++i)
        home.result("UP" + std::to_string(100000 + i) + ".tra", {hLine(), lLine()});
}

// A poller of `home` that has taken its lock and listens for commands.
std::unique_ptr<CliProcess> startPoller(const Home& home) {
    // The wait ends either when the lock shows a polling station or when the process has ended, so
    // a refused start does not stall the test.
    auto poller = std::make_unique<CliProcess>(QStringList{"--home", q(home.home), "run"});
    EXPECT_TRUE(waitUntil([&] { return pollerRunning(home.home) || !poller->running(); }));
    return poller;
}

// 200 results make the first tick long, so the refusal and the extra commands are tried while a
// station is polling.
TEST(OneStation, OfTwoPollersStartedTogetherOneIsRefusedAndNothingIsHandledTwice) {
    Home home;
    home.config("Cycle=1\n");
    manyResults(home, 200);
    CliProcess first({"--home", q(home.home), "run"});
    CliProcess second({"--home", q(home.home), "run"});
    // Whichever process ends first is the refused one; the other holds the lock.
    ASSERT_TRUE(waitUntil([&] { return !first.running() || !second.running(); }));
    CliProcess& refused = first.running() ? second : first;
    CliProcess& polling = first.running() ? first : second;
    const CliResult r = refused.finish();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, anotherGelmira(home) + "\n");

    // Neither a tick nor a third run gets in while it polls.
    for (const char* command : {"tick", "run"}) {
        const CliResult again = runCli({"--home", q(home.home), command});
        EXPECT_EQ(again.exitCode, 1) << command;
        EXPECT_EQ(again.err, anotherGelmira(home) + "\n") << command;
    }

    ASSERT_TRUE(waitUntil([&] { return fs::is_empty(home.source); }));
    // Each of the 200 results gets exactly one copy in Dest, so neither process handled any file
    // twice.
    EXPECT_EQ(filesIn(home.home / "Dest"), 200) << "one untouched copy of each result, no more";
    polling.signal(SIGTERM);
    EXPECT_EQ(polling.finish().exitCode, 0);
}

// SIGKILL leaves no chance to clean up, so the lock file stays on disk; a later tick and a new
// poller must still get the lock.
TEST(OneStation, TheLockOfAKilledPollerIsTakenOver) {
    Home home;
    auto poller = startPoller(home);
    ASSERT_TRUE(pollerRunning(home.home));
    poller->signal(SIGKILL);
    ASSERT_TRUE(poller->waitForEnd(10s));
    EXPECT_TRUE(fs::exists(home.home / kInstanceLockName)) << "a kill leaves the lock file";
    EXPECT_FALSE(pollerRunning(home.home));

    home.result("UP1.tra", {hLine(), lLine()});
    const CliResult tick = runCli({"--home", q(home.home), "tick"});
    EXPECT_EQ(tick.exitCode, 0) << tick.err;
    EXPECT_TRUE(fs::exists(home.home / "Dest" / "UP1.tra"));

    auto next = startPoller(home);
    EXPECT_TRUE(next->running());
    next->signal(SIGTERM);
    EXPECT_EQ(next->finish().exitCode, 0);
}

TEST(OneStation, AMissingProgramFolderIsNamed) {
    Home home;
    fs::remove_all(home.home);
    // Both a polling command and a one-shot command report the missing folder by name and exit
    // with 1.
    for (const char* command : {"run", "export"}) {
        const CliResult r = runCli({"--home", q(home.home), command});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.err, "Program folder " + home.home.string() + " not found\n") << command;
    }
}

TEST(OneStation, AReadOnlyProgramFolderIsRefusedWithTheReason) {
    Home home;
    ScopedReadOnly readOnly(home.home);
    GELMIRA_SKIP_UNLESS_MOUNTED(readOnly);
    // Every command that writes needs the lock, so each one fails on the lock file with the same
    // message and status 1.
    for (const char* command : {"run", "tick", "archive-old"}) {
        const CliResult r = runCli({"--home", q(home.home), command});
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(r.err, "Cannot write the lock file " + (home.home / kInstanceLockName).string() +
                             ": the folder is read-only or not writable\n")
            << command;
    }
}

// The commands that write, each run once with no poller and once while one
// polls: the same output, error output and exit status both times.
TEST(OneStation, CommandsRunOnThePollingStationAnswerAsIfRunAlone) {
    Home home;
    // After its first tick the poller idles for a very long cycle, so each command is handed over
    // while it waits.
    home.config("Cycle=1000000\n");
    // Commands run with desk as their working directory, so the relative name UPX.tra must resolve
    // there even when the poller runs the command.
    const fs::path desk = home.dir / "desk"; // where the user types the command
    fs::create_directories(desk);

    struct Case {
        QStringList arguments;
        std::vector<std::string> file; // written to desk/UPX.tra before each run
        int exitCode;
        std::string errContains;
    };
    std::vector<std::string> corrupt = goodResult();
    corrupt[1] += "|"; // a P record with one field too many
    const std::vector<Case> cases = {
        {{"interpret", "UPX.tra", "--json"}, goodResult("S777", 3), 0, ""},
        {{"interpret", "UPX.tra"}, corrupt, 3, "UPX.tra: corrupt file"},
        {{"rebuild", "UPX.tra"}, goodResult(), 0, ""},
        {{"rebuild", "missing.tra"}, {}, 2, "missing.tra"},
        {{"export"}, {}, 2, "Dest_Valorigen is not set in config.ini: nothing to export"},
        {{"screening-check"}, {}, 0, ""},
        {{"archive-lot"}, {}, 2, "usage: gelmira-cli [--home DIR] archive-lot LOT"},
        {{"archive-old"}, {}, 0, ""},
        {{"report", "expired-lot"}, {}, 0, ""},
        {{"report", "monthly", "--month", "13/2023"}, {}, 2, "'13/2023' is not a month MM/YYYY"},
    };
    // UPX.tra is written again before each run, so interpret and rebuild see the same input alone
    // and while handed over.
    auto runCase = [&](const Case& c) {
        if (!c.file.empty())
            writeLines(desk / "UPX.tra", c.file);
        return runCli(QStringList{"--home", q(home.home)} + c.arguments, desk);
    };

    std::vector<CliResult> alone;
    for (const auto& c : cases) {
        alone.push_back(runCase(c));
        const std::string name = c.arguments.join(' ').toStdString();
        EXPECT_EQ(alone.back().exitCode, c.exitCode) << name << "\n" << alone.back().err;
        EXPECT_NE(alone.back().err.find(c.errContains), std::string::npos) << name << "\n"
                                                                           << alone.back().err;
    }
    // The --json output carries the sample given to goodResult.
    EXPECT_NE(alone[0].out.find("\"OID\":\"S777\""), std::string::npos) << alone[0].out;

    // Its first tick comes a second after start, the next one after Cycle.
    home.result("UP1.tra", {hLine(), lLine()});
    auto poller = startPoller(home);
    // The commands are sent only after the poller's first tick has taken UP1.tra.
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(home.source / "UP1.tra"); }));
    // Output, error output and exit status of each handed command must match its run alone byte
    // for byte.
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string name = cases[i].arguments.join(' ').toStdString();
        const CliResult handed = runCase(cases[i]);
        EXPECT_EQ(handed.exitCode, alone[i].exitCode) << name;
        EXPECT_EQ(handed.out, alone[i].out) << name;
        EXPECT_EQ(handed.err, alone[i].err) << name;
    }
    // A setting changed after the last tick counts at once, as for a command
    // run alone.
    fs::copy_file(testData("export/Base.txt"), home.home / "Base.txt");
    // Dest_Valorigen is set after the poller's last tick; the export must see it at once, because
    // the next tick is far off.
    home.config("Cycle=1000000\nDest_Valorigen=" + (home.dir / "valorigen").string() + "\n");
    const CliResult exported = runCli({"--home", q(home.home), "export"});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.err, "");

    EXPECT_TRUE(poller->running());
    poller->signal(SIGTERM);
    const CliResult polled = poller->finish();
    EXPECT_EQ(polled.exitCode, 0);
    // The poller's own stderr stays empty, so no handed command wrote its messages there.
    EXPECT_EQ(polled.err, "") << "the commands' messages went to their own callers";
}

TEST(OneStation, TicksBackToBackServeCommandsBetweenThem) {
    Home home;
    // A long tick series also holds the lock as a polling station and serves commands between its
    // ticks.
    CliProcess ticks({"--home", q(home.home), "tick", "-n", "1000000"});
    ASSERT_TRUE(waitUntil([&] { return pollerRunning(home.home); }));
    const CliResult r = runCli({"--home", q(home.home), "archive-lot", "L1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ticks.running());
    // SIGINT cuts the series short with status 2, as SIGTERM does.
    ticks.signal(SIGINT);
    EXPECT_EQ(ticks.finish(30s).exitCode, 2);
}

TEST(OneStation, ACommandWithNoPollerTakesTheLockAndLeavesItFree) {
    Home home;
    const CliResult r = runCli({"--home", q(home.home), "archive-old"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(pollerRunning(home.home));
    InstanceLock lock(home.home);
    // The one-shot command released the lock, so this process can take it now.
    EXPECT_TRUE(lock.tryLock()) << "released at the end";
}

TEST(OneStation, CommandsAndPollersWaitForACommandRunningAlone) {
    Home home;
    // This test process plays a command that runs alone and holds the lock.
    auto alone = std::make_unique<InstanceLock>(home.home);
    ASSERT_TRUE(alone->tryLock());
    CliProcess command({"--home", q(home.home), "archive-old"});
    CliProcess poller({"--home", q(home.home), "run"});
    // The command waits on the lock instead of failing, and the poller is not refused, because no
    // station is polling.
    EXPECT_FALSE(command.waitForEnd(1s));
    EXPECT_TRUE(poller.running()) << "not refused: no other station polls";
    // Releasing the lock lets the waiting command finish, and then the poller takes the lock.
    alone.reset();
    const CliResult r = command.finish();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(waitUntil([&] { return pollerRunning(home.home); }));
    poller.signal(SIGTERM);
    EXPECT_EQ(poller.finish().exitCode, 0);
}

TEST(Stopping, SigtermDuringALongTickEndsItWithinTheGraceTime) {
    Home home;
    const fs::path valorigen = home.dir / "valorigen";
    fs::create_directories(valorigen);
    home.config("Cycle=1\nDest_Valorigen=" + valorigen.string() + "\n");
    // 1500 results make the first tick long enough for the signal to land during intake.
    manyResults(home, 1500);
    CliProcess poller({"--home", q(home.home), "run"});
    // Stop it as soon as the first tick has begun taking results in.
    ASSERT_TRUE(waitUntil([&] { return filesIn(home.home / "Dest") > 0; }));
    const auto signalled = std::chrono::steady_clock::now();
    poller.signal(SIGTERM);
    const CliResult r = poller.finish(40s);
    // The stop must come well within the grace time, with exit status 0.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 30s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(filesIn(home.home / "Dest2"), 0) << "the export after the intake was skipped";
    // A clean stop removes the lock file, unlike the SIGKILL case above.
    EXPECT_FALSE(fs::exists(home.home / kInstanceLockName)) << "the lock is released";
}

// One result file of `cassettes` cassettes, each with its photograph: a result
// that takes long to handle (a picture for each cassette, about 0.1 s each).
void slowResult(Home& home, int cassettes) {
    // One photograph is hard-linked under every cassette's image name, so hundreds of photographs
    // need a single file on disk.
    const fs::path photos = home.dir / "photos", images = home.dir / "images";
    fs::create_directories(photos);
    fs::create_directories(images);
    fixtures::writePhoto(home.dir / "photo.jpg", fixtures::plainPhoto(1632, 2818));
    home.config("Cycle=1\nImages_Source=" + photos.string() + "\nImageDest=" + images.string() +
                "\nQCDest=" + (home.dir / "qc").string() + "\n");
    std::vector<std::string> lines{hLine(), pLine(), oLine("S900")};
    // Each cassette gets its own R record and one M well; cassette and image numbers start at
    // 10001.
    for (int k = 1; k <= cassettes; ++k) {
        lines.push_back(rLine(k));
        Well well;
        well.cassette = "K" + std::to_string(10000 + k);
        well.image = "I" + std::to_string(10000 + k) + "AB01.jpg";
        fs::create_hard_link(home.dir / "photo.jpg", photos / well.image);
        lines.push_back(mLine(well));
    }
    lines.push_back(lLine());
    home.result("UPSLOW.tra", lines);
}

// The first SIGTERM lets the result in progress continue, and a second one ends the process at
// once, by the signal, before the result is complete.
TEST(Stopping, ASecondSignalEndsAtOnce) {
    Home home;
    slowResult(home, 400);
    CliProcess poller({"--home", q(home.home), "run"});
    ASSERT_TRUE(waitUntil([&] { return filesIn(home.dir / "images") > 0; }, 2min));
    poller.signal(SIGTERM);
    // The first lets the result being handled go on.
    EXPECT_FALSE(poller.waitForEnd(500ms));
    const auto second = std::chrono::steady_clock::now();
    poller.signal(SIGTERM);
    const CliResult r = poller.finish(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - second, 5s);
    EXPECT_TRUE(r.signalled) << r.exitCode << r.err;
    EXPECT_LT(filesIn(home.dir / "images"), 400) << "the result was cut short";
}

TEST(Stopping, AResultThatDoesNotFinishInTimeIsCutShort) {
    Home home;
    // 2000 cassettes at about 0.1 s each take far longer than the grace time, so the process ends
    // itself by a signal after about 30 seconds.
    slowResult(home, 2000);
    CliProcess poller({"--home", q(home.home), "run"});
    ASSERT_TRUE(waitUntil([&] { return filesIn(home.dir / "images") > 0; }, 2min));
    const auto signalled = std::chrono::steady_clock::now();
    poller.signal(SIGTERM);
    const CliResult r = poller.finish(60s);
    const auto took = std::chrono::steady_clock::now() - signalled;
    // The lower bound of 29 seconds shows the grace time was allowed to run out before the process
    // ended.
    EXPECT_GE(took, 29s);
    EXPECT_LT(took, 35s);
    EXPECT_TRUE(r.signalled);
    EXPECT_NE(r.err.find("Gelmira did not stop within 30 seconds: ending now"), std::string::npos)
        << r.err;
    EXPECT_LT(filesIn(home.dir / "images"), 2000) << "the result was cut short";
}

} // namespace
} // namespace gelmira

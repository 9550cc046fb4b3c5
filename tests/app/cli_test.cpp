/*
 * Runs gelmira-cli as a child process against a temporary program folder, through runCli for
 * one-shot runs and CliProcess for processes the test must signal, and checks exit status and
 * error text. The expected codes separate the cases: 1 for a failed start-up, 2 for a usage
 * mistake, a setting that fails during a tick or a tick series cut short, and 0 for a run that
 * ends normally. Signals go to a live process to check that run finishes cleanly while tick
 * reports where it stopped.
 */
#include "app_fixture.h"
#include "support/cli_process.h"

#include <csignal>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(Cli, TickExitCodes) {
    Home home;
    // Without QC_Target.xls start-up fails before any tick, so the exit status is 1 and the
    // message names the file.
    fs::remove(home.home / "QC_Target.xls");
    auto r = runCli({"--home", q(home.home), "tick"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("File QC_Target.xls not present!"), std::string::npos) << r.err;

    // An empty table is enough for start-up here; the file only has to be present.
    writeXls(home.home / "QC_Target.xls", TextTable{});
    home.result("UP1.tra", {hLine(), lLine()});
    // "-n 3" asks for three ticks in a row; one of them takes UP1.tra and leaves its copy in Dest.
    r = runCli({"--home", q(home.home), "tick", "-n", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(home.home / "Dest" / "UP1.tra"));

    // A setting converted only when the tick uses it ends that tick.
    home.config("keepimagepath=" + home.dir.path().string() + "\nkeepimagedays=a week\n");
    // Start-up passes because keepimagedays is not read then; the tick that converts it fails with
    // 2, and the message names both the value and the key.
    r = runCli({"--home", q(home.home), "tick", "-n", "2"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'a week' is not a valid integer value"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("keepimagedays"), std::string::npos) << r.err;

    // One read at start-up fails start-up.
    home.config("Timeout=half a minute\n");
    // Exit 1 here, against 2 just above, is what tells a start-up failure from a tick failure.
    r = runCli({"--home", q(home.home), "tick"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Timeout"), std::string::npos) << r.err;
}

TEST(Cli, CommandLineMistakes) {
    Home home;
    // Each list must be refused with exit 2 and the usage line: a count that is not a number, a
    // zero count, an unknown command, --home with no value, and no arguments at all.
    for (const QStringList& arguments :
         {QStringList{"--home", q(home.home), "tick", "-n", "x"},
          QStringList{"--home", q(home.home), "tick", "-n", "0"},
          QStringList{"--home", q(home.home), "tock"}, QStringList{"--home"}, QStringList{},
          // Qt's own options are not ours: no display can be switched on this way.
          QStringList{"-platform", "xcb", "--home", q(home.home), "tick"}}) {
        auto r = runCli(arguments);
        EXPECT_EQ(r.exitCode, 2) << arguments.join(' ').toStdString();
        EXPECT_NE(r.err.find("usage: gelmira-cli"), std::string::npos) << r.err;
    }
}

TEST(Cli, RunTicksUntilTerminatedAndFinishesCleanly) {
    Home home;
    home.config("Cycle=1\n");
    home.result("UP1.tra", {hLine(), lLine()});
    // Cycle=1 keeps ticks one second apart, so the process is waiting between ticks when the
    // signal comes.
    CliProcess process({"--home", q(home.home), "run"});
    // The first tick comes a second after start; wait until it has taken the file.
    EXPECT_TRUE(
        waitUntil([&] { return !fs::exists(home.source / "UP1.tra"); }, std::chrono::seconds(10)));
    // SIGTERM to a run that is waiting for its next tick ends it with status 0.
    process.signal(SIGTERM);
    const CliResult r = process.finish(std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(Cli, SignalStopsTickAfterTheRunningTick) {
    Home home;
    home.result("UP1.tra", {hLine(), lLine()});
    // The count is far beyond what the test waits for, so only the signal can end this tick
    // series.
    CliProcess process({"--home", q(home.home), "tick", "-n", "1000000"});
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(home.source / "UP1.tra"); }));
    process.signal(SIGTERM);
    // The long deadline leaves room for the tick in progress to finish before the process exits.
    const CliResult r = process.finish(std::chrono::seconds(30));
    // Unlike run, a tick series cut short by a signal exits with 2 and says "Stopped after".
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Stopped after"), std::string::npos) << r.err;
}

TEST(Cli, RunEndsWhenCycleIsZero) {
    Home home;
    // With Cycle at 0, run returns at once with status 0 and says why on stderr.
    home.config("Cycle=0\n");
    auto r = runCli({"--home", q(home.home), "run"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("Cycle is 0"), std::string::npos) << r.err;
}

} // namespace
} // namespace gelmira

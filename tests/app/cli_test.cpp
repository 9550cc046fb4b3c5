#include "app_fixture.h"

#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

struct CliResult {
    int exitCode = -1;
    std::string err;
};

QProcess* startCli(QProcess& process, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb"); // the tool must not need a display
    env.remove("DISPLAY");
    process.setProcessEnvironment(env);
    process.start(GELMIRA_CLI, arguments);
    EXPECT_TRUE(process.waitForStarted());
    return &process;
}

CliResult runCli(const QStringList& arguments) {
    QProcess process;
    startCli(process, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
}

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(Cli, TickExitCodes) {
    Home home;
    fs::remove(home.home / "QC_Target.xls");
    auto r = runCli({"--home", q(home.home), "tick"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("File QC_Target.xls not present!"), std::string::npos) << r.err;

    writeXls(home.home / "QC_Target.xls", TextTable{});
    home.result("UP1.tra", {hLine(), lLine()});
    r = runCli({"--home", q(home.home), "tick", "-n", "3"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(home.home / "Dest" / "UP1.tra"));

    // A setting converted only when the tick uses it ends that tick.
    home.config("keepimagepath=" + home.dir.path().string() + "\nkeepimagedays=a week\n");
    r = runCli({"--home", q(home.home), "tick", "-n", "2"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("'a week' is not a valid integer value"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("keepimagedays"), std::string::npos) << r.err;

    // One read at start-up fails start-up.
    home.config("Timeout=half a minute\n");
    r = runCli({"--home", q(home.home), "tick"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Timeout"), std::string::npos) << r.err;
}

TEST(Cli, CommandLineMistakes) {
    Home home;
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
    QProcess process;
    startCli(process, {"--home", q(home.home), "run"});
    // The first tick comes a second after start; wait until it has taken the file.
    for (int i = 0; i < 100 && fs::exists(home.source / "UP1.tra"); ++i)
        QThread::msleep(100);
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST(Cli, SignalDuringATickLetsItFinish) {
    Home home;
    home.config("Cycle=1\n");
    const int files = 300;
    for (int i = 0; i < files; ++i)
        home.result("UP" + std::to_string(10000 + i) + ".tra", {hLine(), lLine()});
    auto copies = [&home] {
        std::error_code ec;
        int n = 0;
        for (fs::directory_iterator it(home.home / "Dest", ec), end; !ec && it != end;
             it.increment(ec))
            n += it->is_regular_file();
        return n;
    };
    QProcess process;
    startCli(process, {"--home", q(home.home), "run"});
    // Stop it as soon as the first tick has begun taking files in.
    for (int i = 0; i < 1000 && copies() == 0; ++i)
        QThread::msleep(5);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(fs::is_empty(home.source)) << "the tick ran to its end";
    EXPECT_EQ(copies(), files);
}

TEST(Cli, SignalStopsTickAfterTheRunningTick) {
    Home home;
    home.result("UP1.tra", {hLine(), lLine()});
    QProcess process;
    startCli(process, {"--home", q(home.home), "tick", "-n", "1000000"});
    for (int i = 0; i < 1000 && fs::exists(home.source / "UP1.tra"); ++i)
        QThread::msleep(10);
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_NE(process.readAllStandardError().toStdString().find("Stopped after"),
              std::string::npos);
}

TEST(Cli, RunEndsWhenCycleIsZero) {
    Home home;
    home.config("Cycle=0\n");
    auto r = runCli({"--home", q(home.home), "run"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.err.find("Cycle is 0"), std::string::npos) << r.err;
}

} // namespace
} // namespace gelmira

// The command server on a station that lives on a thread of its own, as the
// desk runs it, with commands handed over through the real local socket.
#include "app/command_server.h"
#include "app/station.h"
#include "app_fixture.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace gelmira {
namespace {

using namespace test;
using namespace std::chrono_literals;

// The station and server are built on the test thread and then moved to `thread`, so the runner
// executes on the station's own thread as the desk runs it. Teardown keeps an order: the server is
// deleted on its own thread, the thread is stopped, and only then is the station deleted from the
// test thread.
struct StationOnItsThread {
    Home home;
    QThread thread;
    Station* station = nullptr;
    CommandServer* server = nullptr;

    // What the runner saw when it ran.
    std::atomic<QThread*> ranOn{nullptr};
    // These are atomics because the runner writes them on the station's thread while the test
    // thread reads them.
    std::atomic<bool> ranWhileBusy{false};
    // The time is kept as a raw steady_clock count so it fits in an atomic and compares directly
    // with busyUntil.
    std::atomic<std::chrono::steady_clock::time_point::rep> ranAt{0};

    StationOnItsThread() {
        station = new Station(home.home, "gelmira");
        EXPECT_TRUE(station->startUp());
        // The runner echoes each argument on its own line, then the raw input, then writes an
        // error line and returns 7, so every part of the request and the answer can be checked
        // after the socket round trip.
        server = new CommandServer(
            *station, [this](const HandedCommand& command, TextSink& out, TextSink& err) {
                ranOn = QThread::currentThread();
                ranWhileBusy = station->isBusy();
                ranAt = std::chrono::steady_clock::now().time_since_epoch().count();
                for (const auto& word : command.arguments)
                    out.line(word);
                out.write(command.input);
                station->state().report("a notice of the station"); // goes to the sender
                err.line("an error line");
                return 7;
            });
        // Both objects move before the thread starts, so from then on all of their slots run on
        // `thread`.
        station->moveToThread(&thread);
        server->moveToThread(&thread);
        thread.start();
        // A blocking queued call returns only after listen() has run on the station's thread, so a
        // test can hand over a command as soon as the constructor ends.
        QMetaObject::invokeMethod(
            server, [this] { server->listen(); }, Qt::BlockingQueuedConnection);
    }
    ~StationOnItsThread() {
        // The server must be deleted on the thread it lives on; the call blocks, so it is gone
        // before quit() stops that thread's event loop.
        QMetaObject::invokeMethod(
            server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // The station is deleted only after wait(), when no event loop is still running it.
        delete station;
    }
};

TEST(CommandServer, RunsHandedCommandsOnTheStationsThreadAndAnswers) {
    StationOnItsThread s;
    RecordingObserver shown;
    s.station->setObserver(&shown);
    const auto reply =
        handOverCommand(s.home.home, {{"interpret", "/data/UP 1.tra", "caf\xe9"}, "secret\n"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->out, "interpret\n/data/UP 1.tra\ncaf\xe9\nsecret\n");
    // The station's report made during the command comes back on the sender's error stream, ahead
    // of the runner's own error line.
    EXPECT_EQ(reply->err, "a notice of the station\nan error line\n");
    EXPECT_EQ(reply->status, 7);
    // The runner ran on the station's thread, not on the thread that sent the command.
    EXPECT_EQ(s.ranOn.load(), &s.thread);
    // The observer set on the station receives none of the command's messages.
    EXPECT_TRUE(shown.messages.empty()) << "the command's messages are its sender's";
}

TEST(CommandServer, ACommandWaitsForTheTickInProgress) {
    StationOnItsThread s;
    // A long tick on the station's thread that lets events through on the
    // way, so the request arrives while it runs.
    std::atomic<std::chrono::steady_clock::time_point::rep> busyUntil{0};
    // The station lives on another thread, so this call is queued and the lambda runs there, as a
    // tick would.
    QMetaObject::invokeMethod(s.station, [&] {
        s.station->runOnState([&](StationState&) {
            const auto until = std::chrono::steady_clock::now() + 600ms;
            while (std::chrono::steady_clock::now() < until) {
                // Processing events lets the server accept the request while the work runs; the
                // command must still wait until runOnState returns.
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(5ms);
            }
            busyUntil = std::chrono::steady_clock::now().time_since_epoch().count();
        });
    });
    // The pause gives the long work time to start before the command is sent.
    std::this_thread::sleep_for(100ms);
    const auto reply = handOverCommand(s.home.home, {{"export"}, ""});
    ASSERT_TRUE(reply);
    EXPECT_FALSE(s.ranWhileBusy.load());
    // ranAt at or after busyUntil shows the runner started only after the work had ended.
    EXPECT_GE(s.ranAt.load(), busyUntil.load());
}

TEST(CommandServer, AStoppingStationDeclinesAndForeignBytesAreRefused) {
    StationOnItsThread s;
    {
        // A raw socket sends 64 bytes that are no request at all.
        QLocalSocket stranger;
        channel::prepareSocket(stranger);
        stranger.connectToServer(stationSocketName(s.home.home));
        ASSERT_TRUE(stranger.waitForConnected(2000));
        stranger.write(QByteArray(64, 'x'));
        stranger.flush();
        // The station hangs up on it and goes on serving.
        EXPECT_TRUE(stranger.waitForDisconnected(5000));
    }
    // After hanging up on the stranger, the station still answers a proper request.
    EXPECT_TRUE(handOverCommand(s.home.home, {{"export"}, ""}));
    {
        // A sender that hangs up before the answer: the station's writes to
        // the dead connection do not harm it.
        QLocalSocket impatient;
        channel::prepareSocket(impatient);
        impatient.connectToServer(stationSocketName(s.home.home));
        ASSERT_TRUE(impatient.waitForConnected(2000));
        // encodeRequest produces the same framing handOverCommand sends, and abort() drops the
        // connection before any answer comes.
        impatient.write(channel::encodeRequest({{"export"}, ""}));
        impatient.waitForBytesWritten(2000);
        impatient.abort();
    }
    EXPECT_TRUE(handOverCommand(s.home.home, {{"export"}, ""}));

    // Once a stop is requested, the handover gets no answer and yields an empty result.
    s.station->state().stop.request();
    EXPECT_FALSE(handOverCommand(s.home.home, {{"export"}, ""}))
        << "not run: its sender runs it once the station has gone";
}

// The socket name depends on the folder itself: a symlink and a ".." spelling give the same name,
// a subfolder gives another, and the name stays within 40 characters.
TEST(CommandServer, EverySpellingOfAFolderNamesOneStation) {
    TempDir dir;
    fs::create_directories(dir / "a" / "b");
    fs::create_symlink(dir / "a", dir / "link");
    const QString name = stationSocketName(dir / "a");
    EXPECT_EQ(stationSocketName(dir / "link"), name);
    EXPECT_EQ(stationSocketName(dir / "a" / "b" / ".."), name);
    EXPECT_NE(stationSocketName(dir / "a" / "b"), name);
    EXPECT_LE(name.size(), 40);
}

} // namespace
} // namespace gelmira

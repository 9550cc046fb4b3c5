// Stopping on SIGINT and SIGTERM, with real signals; what must end the process
// runs in a child process of its own (a death test).
#include "platform/stop_signals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace gelmira {
namespace {

using namespace std::chrono_literals;

class StopSignalsTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StopSignalsTest, TheFirstSignalAsksToStopAndTheDeadlineIsCancelledByStopping) {
    for (int signal : {SIGINT, SIGTERM}) {
        StopRequest stop;
        {
            StopSignals handlers(stop);
            StopDeadline deadline(stop, 200ms);
            QSignalSpy asked(&deadline, &StopDeadline::stopRequested);
            std::raise(signal);
            EXPECT_TRUE(stop.requested());
            // Noticed from its own thread, delivered on this one's event loop.
            EXPECT_TRUE(asked.wait(5000));
        } // stopped in time: the deadline goes without ending anything
        std::this_thread::sleep_for(400ms);
        SUCCEED() << "still running after the grace time";
    }
}

TEST_F(StopSignalsTest, ASecondSignalEndsTheProcessAtOnce) {
    EXPECT_EXIT(
        {
            StopRequest stop;
            StopSignals handlers(stop);
            StopDeadline deadline(stop, 60s);
            std::raise(SIGTERM);
            std::raise(SIGTERM);
            std::this_thread::sleep_for(30s);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

TEST_F(StopSignalsTest, AProcessThatDoesNotStopInTimeIsEnded) {
    EXPECT_EXIT(
        {
            StopRequest stop;
            StopSignals handlers(stop);
            StopDeadline deadline(stop, 300ms);
            std::raise(SIGINT);
            // A tick stuck in a long loop: no event loop runs.
            const auto until = std::chrono::steady_clock::now() + 30s;
            while (std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "did not stop within 0.3 seconds: ending now");
}

TEST_F(StopSignalsTest, AStopAskedOtherwiseAlsoHasItsDeadline) {
    EXPECT_EXIT(
        {
            StopRequest stop;
            StopDeadline deadline(stop, 100ms);
            stop.request(); // closing the window
            std::this_thread::sleep_for(30s);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "ending now");
}

TEST_F(StopSignalsTest, TheHandlersAreRestoredAfterwards) {
    EXPECT_EXIT(
        {
            StopRequest stop;
            { StopSignals handlers(stop); }
            std::raise(SIGTERM);
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
} // namespace gelmira

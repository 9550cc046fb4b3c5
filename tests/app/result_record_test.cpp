// The record of a working copy: what an attempt cut short by a kill leaves
// behind, and what the next attempt makes of it.
#include "app/result_record.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Stands for the kill: ends the attempt right where it is thrown.
struct Killed {};

struct Recorded {
    TempDir dir;
    fs::path file = dir / ".UP1.tra.record";
    fs::path log = dir / "log.txt";
    ResultRecord::TimePoint now = std::chrono::system_clock::now();
    ResultRecord attempt() { return ResultRecord(file, now); }
};

TEST(ResultRecord, ALogLineIsAppendedOnceWhereverTheAttemptWasCutShort) {
    struct Case {
        const char* what;
        bool lineReachedTheLog; // the kill came after the append, before the record
    };
    for (const Case c :
         {Case{"killed before the append", false}, Case{"killed after the append", true}}) {
        SCOPED_TRACE(c.what);
        Recorded r;
        {
            ResultRecord first = r.attempt();
            first.appendLine(r.log, "10:00 first");
            // The second line is noted in the record and appended; the record
            // that it was done is never written: the process dies here.
            first.appendLine(r.log, "10:00 second");
            if (!c.lineReachedTheLog)
                writeFile(r.log, "10:00 first\r\n");
        }
        // The next attempt makes the same outputs in the same order.
        ResultRecord second = r.attempt();
        second.appendLine(r.log, "10:05 first");
        second.appendLine(r.log, "10:05 second");
        second.appendLine(r.log, "10:05 third");
        const std::vector<std::string> expected{
            "10:00 first", c.lineReachedTheLog ? "10:00 second" : "10:05 second", "10:05 third"};
        EXPECT_EQ(readLines(r.log), expected);
    }
}

TEST(ResultRecord, AnOutputWithoutTraceIsMadeAgainWhenCutShortAndNeverOnceDone) {
    Recorded r;
    int mails = 0;
    {
        ResultRecord first = r.attempt();
        try {
            first.once("mail", [&] {
                ++mails; // sent, then killed before it was noted
                throw Killed{};
            });
        } catch (const Killed&) {
        }
    }
    ResultRecord second = r.attempt();
    second.once("mail", [&] { ++mails; });
    EXPECT_EQ(mails, 2) << "at least once";
    ResultRecord third = r.attempt();
    third.once("mail", [&] { ++mails; });
    EXPECT_EQ(mails, 2) << "never again once noted";
}

TEST(ResultRecord, AnUploadFoundInItsFolderAfterAKillCountsAsMade) {
    Recorded r;
    const fs::path lis = r.dir / "lis";
    fs::create_directories(lis);
    const std::string bytes = "H|x\r\nL||\r\n";
    {
        ResultRecord first = r.attempt();
        try {
            first.createOnce("upload", lis, "S1_*.UPL", bytes, [&] {
                writeFile(lis / "S1_0.UPL", bytes);
                throw Killed{};
            });
        } catch (const Killed&) {
        }
    }
    ResultRecord second = r.attempt();
    second.createOnce("upload", lis, "S1_*.UPL", bytes,
                      [&] { writeFile(lis / "S1_1.UPL", bytes); });
    EXPECT_EQ(listFiles(lis, "*.UPL").size(), 1u);
}

TEST(ResultRecord, KeepsVerdictRebuildCarriedValuesErrorsAndPhotographWait) {
    Recorded r;
    {
        ResultRecord first = r.attempt();
        first.setVerdict(ResultVerdict::Accepted);
        first.setRebuilt();
        StationState state;
        state.sort_letter = "_B";
        state.current.K7Type = "AB";
        first.beginAttempt(state);
        first.attemptFailed("a value\twith a tab", true);
    }
    r.now += std::chrono::seconds(119);
    ResultRecord second = r.attempt();
    EXPECT_EQ(second.verdict(), ResultVerdict::Accepted);
    EXPECT_TRUE(second.rebuilt());
    EXPECT_EQ(second.dataErrors(), 1);
    EXPECT_EQ(second.reason(), "a value\twith a tab");
    EXPECT_EQ(ResultRecord::reasonIn(r.file), "a value\twith a tab");
    EXPECT_TRUE(second.waitForPhotographs());
    StationState later; // the station went on to other results meanwhile
    later.sort_letter = "_Z";
    second.beginAttempt(later);
    EXPECT_EQ(later.sort_letter, "_B") << "a retry starts from the values the first started from";
    EXPECT_EQ(later.current.K7Type, "AB");
    r.now += std::chrono::seconds(2);
    EXPECT_FALSE(r.attempt().waitForPhotographs()) << "two minutes after it was taken";
}

} // namespace
} // namespace gelmira

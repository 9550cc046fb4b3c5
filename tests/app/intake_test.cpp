/*
 * Tests the intake stage of a tick: the record-layout check in recordCheckPasses, and Intake::run
 * on a StationState prepared by runStartup. FakeTime replaces the intake's clock and its sleep, so
 * the look-again wait moves a fake clock forward instead of pausing, and tests can move that clock
 * by hand between runs. Each test places files through Home and then checks where they end up:
 * left in Source, copied to Dest, kept in Work/1, or moved to Failed. They also check the log
 * lines and the problems that run returns.
 */
#include "app/intake.h"
#include "app/settings_reader.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Only the first occurrence is replaced; `from` must be present, since a find that fails returns
// npos and replace then throws std::out_of_range.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
    line.replace(line.find(from), from.size(), to);
    return line;
}

// Each case changes one line of goodResult, or inserts one, and expects a pass or a fail; the
// indices point at the record that the case's name describes.
TEST(RecordCheck, SeparatorCountsAndWellNumbers) {
    const auto good = goodResult();
    EXPECT_TRUE(recordCheckPasses(good));

    struct Case {
        const char* what;
        size_t line;
        std::string text;
        bool passes;
        bool inserted = false; // added before `line` instead of replacing it
    };
    // The cases show the rules: P and H must have their exact separator count, and any L record
    // passes with two separators whatever its content. Well numbers 1 and 6 pass while 0, 7, a
    // non-number or a missing one fail. C records and lower-case record letters are not checked at
    // all.
    const Case cases[] = {
        {"P with one | too few", 1, pLine().substr(0, pLine().size() - 1), false},
        {"H with one | too many", 0, hLine() + "|", false},
        {"L with 3 |", 6, "L|1|N|", false},
        {"any L| line with 2 |", 6, "L|whatever|x", true},
        {"well number 7", 4, replaced(good[4], "AHG^1^", "AHG^7^"), false},
        {"well number 0", 4, replaced(good[4], "AHG^1^", "AHG^0^"), false},
        {"well number not a number", 4, replaced(good[4], "AHG^1^", "AHG^x^"), false},
        {"well number missing", 4, "M|1|Anti-A|AHG|x|40", false},
        {"well number 6", 4, replaced(good[4], "AHG^1^", "AHG^6^"), true},
        {"comment line", 3, "C|1|any|number|of|||||fields", true, true},
        {"lower-case record letter", 3, "r|1", true, true},
    };
    for (const auto& c : cases) {
        auto lines = good;
        // The cast to long matches the signed difference type used in iterator arithmetic.
        if (c.inserted)
            lines.insert(lines.begin() + long(c.line), c.text);
        else
            lines[c.line] = c.text;
        EXPECT_EQ(recordCheckPasses(lines), c.passes) << c.what;
    }
}

// Our own clock, which the intake's look-again wait moves on instead of sleeping.
struct FakeTime {
    // The clock starts at real wall time and then moves only through waits or through a test.
    Intake::TimePoint now = std::chrono::system_clock::now();
    int waits = 0;
    // The returned Intake captures `this`, so the FakeTime must outlive it.
    Intake intake() {
        return Intake([this] { return now; },
                      [this](std::chrono::milliseconds pause) {
                          ++waits;
                          // Each wait moves the clock forward by exactly the pause asked for, so a
                          // file's two looks are the requested time apart without any real sleep.
                          now += pause;
                      });
    }
};

class IntakeTest : public ::testing::Test {
protected:
    // Start-up runs once per test on the Home's folders, with the recording observer attached,
    // before any intake.
    void SetUp() override {
        state.settings.home = home.home;
        state.observer = &observer;
        runStartup(state);
    }

    std::vector<std::string> runIntake() {
        // Settings are read again on every run, so a config.ini changed between runs counts at the
        // next one, as at a real tick.
        readSettings(state.settings);
        return intake.run(state);
    }

    Home home;
    RecordingObserver observer;
    StationState state;
    FakeTime time;
    // Declared after `time`, so `time` is already built when its intake() is called.
    Intake intake = time.intake();
};

TEST_F(IntakeTest, WhatBecomesOfEachFile) {
    const auto good = goodResult();
    auto corrupt = good;
    // Dropping the last character leaves the P record one separator short, the first failing case
    // above.
    corrupt[1] = pLine().substr(0, pLine().size() - 1);
    auto badWell = good;
    badWell[4] = replaced(good[4], "AHG^1^", "AHG^9^");
    auto withComment = good;
    // A C record is inserted at index 3; C records are not checked, so this file must pass.
    withComment.insert(withComment.begin() + 3, "C|1|a comment|");

    home.result("XY123.tra", good);
    home.result("UP1.tra", {hLine(), pLine(), oLine(), lLine()});
    home.result("UP123.tra", corrupt);
    home.result("UP9.tra", badWell);
    home.result("UP5.tra", withComment);
    home.result("UP6.txt", good);
    // Corrupt files do not show up in the returned problems; they are reported through the log.
    EXPECT_TRUE(runIntake().empty());

    const fs::path dest = home.home / "Dest";
    const fs::path failed = home.home / "Failed";
    // A foreign name or extension: untouched, not copied.
    EXPECT_TRUE(fs::exists(home.source / "XY123.tra"));
    EXPECT_FALSE(fs::exists(dest / "XY123.tra"));
    EXPECT_TRUE(fs::exists(home.source / "UP6.txt"));
    EXPECT_FALSE(fs::exists(dest / "UP6.txt"));
    // No R line: gone without a log line, the copy stays.
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_TRUE(fs::exists(dest / "UP1.tra"));
    // Corrupt (a P record one "|" short, a well number out of range): logged
    // and kept in Failed/ as the instrument wrote them.
    EXPECT_FALSE(fs::exists(home.source / "UP123.tra"));
    EXPECT_FALSE(fs::exists(home.source / "UP9.tra"));
    EXPECT_EQ(readFile(dest / "UP123.tra"), joinLinesCrLf(corrupt)) << "the untouched copy";
    EXPECT_EQ(readFile(failed / "UP123.tra"), joinLinesCrLf(corrupt));
    EXPECT_EQ(readFile(failed / "UP9.tra"), joinLinesCrLf(badWell));
    const std::string log = home.logText();
    EXPECT_NE(log.find(" corrupt file UP123.tra\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" corrupt file UP9.tra\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed file"), std::string::npos) << "corrupt files get one line";
    EXPECT_EQ(log.find("UP1.tra"), std::string::npos);
    EXPECT_EQ(log.find("UP5.tra"), std::string::npos) << "a comment line is not checked";
    // Well formed: handled, then gone; Dest keeps it as the instrument wrote it.
    EXPECT_FALSE(fs::exists(home.source / "UP5.tra"));
    EXPECT_EQ(readFile(dest / "UP5.tra"), joinLinesCrLf(withComment));
    EXPECT_TRUE(listFiles(home.home / "Work" / "1", "*").empty()) << "no working copy left";
    EXPECT_TRUE(state.workList.empty());
    EXPECT_TRUE(observer.messages.empty());
}

// A lower-case "up" does not match the prefix, and an empty Prefix matches no file at all.
TEST_F(IntakeTest, PrefixIsCaseSensitiveAndAnEmptyOneMatchesNothing) {
    home.result("up1.tra", {hLine(), lLine()});
    runIntake();
    EXPECT_TRUE(fs::exists(home.source / "up1.tra"));

    home.config("Prefix=\n");
    home.result("UP2.tra", {hLine(), lLine()});
    runIntake();
    EXPECT_TRUE(fs::exists(home.source / "UP2.tra"));
    EXPECT_FALSE(fs::exists(home.home / "Dest" / "UP2.tra"));
}

TEST_F(IntakeTest, ASecondFileOfTheSameNameKeepsBothCopies) {
    const fs::path dest = home.home / "Dest";
    // The argument sets the sample, so S001 and S002 give results with different bytes under one
    // file name.
    home.result("UP1.tra", goodResult("S001"));
    runIntake();
    ASSERT_FALSE(fs::exists(home.source / "UP1.tra"));

    // The instrument writes UP1.tra again with another sample, while Dest
    // still holds the first; then the first once more, byte for byte.
    home.result("UP1.tra", goodResult("S002"));
    // Different bytes under a name Dest already holds get a "_2" suffix instead of overwriting the
    // first copy.
    runIntake();
    home.result("UP1.tra", goodResult("S001"));
    // The byte-identical third file counts as already copied, so Dest ends with exactly two files.
    runIntake();
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_EQ(readFile(dest / "UP1.tra"), joinLinesCrLf(goodResult("S001")));
    EXPECT_EQ(readFile(dest / "UP1_2.tra"), joinLinesCrLf(goodResult("S002")));
    EXPECT_EQ(listFiles(dest, "*").size(), 2u) << "a byte-identical file counts as copied";
}

TEST_F(IntakeTest, CopyFailureKeepsTheFileAndReportsIt) {
    // Dest cannot be made: a plain file stands where the folder should be.
    home.config("Dest=\\blocked\n");
    writeFile(home.home / "blocked", "not a folder");
    home.result("UP1.tra", {hLine(), lLine()});
    // The failed copy comes back as one problem naming the file, and the file stays in Source.
    const auto problems = runIntake();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("UP1.tra"), std::string::npos) << problems[0];
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra")) << "never taken without its copy";

    // Once Dest can be made again the file goes through at the next tick.
    fs::remove(home.home / "blocked");
    EXPECT_TRUE(runIntake().empty());
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_TRUE(fs::exists(home.home / "blocked" / "UP1.tra")) << "a missing Dest is re-created";
}

// instrCount=3 with no traVision2 gives three passes, one of which has no folder; Source itself is
// not searched in this mode.
TEST_F(IntakeTest, MultiInstrumentPassesSkipInstrumentsWithoutFolder) {
    const fs::path one = home.dir / "vision1";
    const fs::path three = home.dir / "vision3";
    fs::create_directories(one);
    fs::create_directories(three);
    // The expected labels show one entry per pass, then "(hidden)", repeated for each run.
    home.config("[Multi]\ninstrCount=3\ntraVision1=" + one.string() +
                "\ntraVision3=" + three.string() + "\n");
    home.result("UP1.tra", {hLine(), lLine()}, one);
    home.result("UP3.tra", {hLine(), lLine()}, three);
    home.result("UP0.tra", {hLine(), lLine()}); // in the single-instrument Source
    runIntake();
    EXPECT_FALSE(fs::exists(one / "UP1.tra"));
    EXPECT_TRUE(fs::exists(three / "UP3.tra")) << "one look-again wait per tick, spent on pass 1";
    runIntake();
    EXPECT_FALSE(fs::exists(three / "UP3.tra"));
    EXPECT_TRUE(fs::exists(home.source / "UP0.tra")) << "Source is not searched";
    // Two runs give two waits: each run's single wait was spent on the pass that had a new file.
    EXPECT_EQ(time.waits, 2);
    EXPECT_EQ(observer.labels,
              (std::vector<std::string>{"Vision 1", "Vision 2", "Vision 3", "(hidden)", "Vision 1",
                                        "Vision 2", "Vision 3", "(hidden)"}));
    EXPECT_EQ(state.settings.Source, "") << "the last pass's folder until the next read";
    EXPECT_FALSE(observer.lamps[FolderLamp::Source].on) << "lamps follow each instrument";
}

// A file is complete once two of our own looks a second apart saw the same
// size and time stamp; its time stamp against our clock means nothing.
TEST_F(IntakeTest, AFileIsTakenOnlyOnceItStandsStill) {
    // The file grows one line per tick without its L record, so each tick sees it changed and the
    // minute rule for unterminated files never comes due.
    const fs::path file = home.source / "UP1.tra";
    const auto grow = [&](size_t lines) {
        auto all = goodResult();
        all.resize(lines);
        writeLines(file, all);
        // The writer's clock lags a day behind: an old time stamp on a growing file.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(24) +
                                      std::chrono::seconds(long(lines)));
    };
    // It grows a line between every two looks, pausing more than a second.
    for (size_t lines = 1; lines < goodResult().size(); ++lines) {
        grow(lines);
        runIntake();
        ASSERT_TRUE(fs::exists(file)) << "taken while still growing, at " << lines << " lines";
        // Five seconds between ticks is short of the minute an unterminated file must stay
        // unchanged.
        time.now += std::chrono::seconds(5);
    }
    // Its last line comes, and it stands still over the look again.
    grow(goodResult().size());
    // With its L record written, the file is taken after a single look-again wait.
    runIntake();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFile(home.home / "Dest" / "UP1.tra"), joinLinesCrLf(goodResult()));
}

TEST_F(IntakeTest, OneLookAgainWaitPerTickAndOnlyForNewFiles) {
    home.result("UP1.tra", goodResult());
    runIntake();
    EXPECT_EQ(time.waits, 1);
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra")) << "stood still over the wait";
    runIntake();
    // A file already seen gets no further wait, so the count stays at one.
    EXPECT_EQ(time.waits, 1) << "nothing new: no wait";
}

// Without its L record a file is judged only after a minute unchanged: 30 seconds is not enough,
// and 61 seconds is.
TEST_F(IntakeTest, AFileWithoutItsTerminatorIsJudgedAfterAMinuteUnchanged) {
    auto unfinished = goodResult();
    unfinished.pop_back(); // no "L|" record
    home.result("UP1.tra", unfinished);
    runIntake();
    time.now += std::chrono::seconds(30);
    runIntake();
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra")) << "may still be written";
    time.now += std::chrono::seconds(31);
    runIntake();
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra")) << "unchanged for a minute: judged";
}

// A symlink, a folder and a FIFO bear result names; three ticks two minutes apart pass every time
// limit, and none of the three may be taken or followed.
TEST_F(IntakeTest, LinksFoldersAndPipesInSourceAreNeverTakenNorFollowed) {
    const fs::path outside = home.dir / "outside.tra";
    writeLines(outside, goodResult());
    const std::string before = readFile(outside);
    fs::create_symlink(outside, home.source / "UP1.tra");
    fs::create_directory(home.source / "UP2.tra");
    // A FIFO opened for reading blocks until a writer appears, so taking it could hang the tick.
    ASSERT_EQ(::mkfifo((home.source / "UP3.tra").c_str(), 0600), 0);
    for (int tick = 0; tick < 3; ++tick) {
        runIntake();
        time.now += std::chrono::minutes(2);
    }
    EXPECT_TRUE(fs::is_symlink(home.source / "UP1.tra")) << "the link stays";
    EXPECT_EQ(readFile(outside), before) << "its target is never rewritten";
    EXPECT_TRUE(fs::is_directory(home.source / "UP2.tra"));
    EXPECT_TRUE(fs::exists(home.source / "UP3.tra"));
    EXPECT_TRUE(listFiles(home.home / "Dest", "*").empty());
}

// The grade "x" passes the record check but is a data error: ticks 1 and 2 report it and keep the
// file in Work/1, and tick 3 moves it to Failed.
TEST_F(IntakeTest, DataErrorsThreeTicksInARowMoveTheResultToFailed) {
    auto badGrade = goodResult("S001");
    badGrade[4] = replaced(badGrade[4], "40^^0^ok", "x^^0^ok");
    home.result("UP1.tra", badGrade);
    home.result("UP2.tra", goodResult("S002"));
    for (int tick = 1; tick <= 2; ++tick) {
        const auto problems = runIntake();
        ASSERT_EQ(problems.size(), 1u) << "tick " << tick;
        EXPECT_NE(problems[0].find("UP1.tra"), std::string::npos) << problems[0];
        EXPECT_TRUE(fs::exists(home.home / "Work" / "1" / "UP1.tra")) << "waits, tick " << tick;
        // A result stuck on data errors does not hold back the next file.
        EXPECT_FALSE(fs::exists(home.home / "Work" / "1" / "UP2.tra")) << "not blocked";
    }
    runIntake();
    EXPECT_FALSE(fs::exists(home.home / "Work" / "1" / "UP1.tra"));
    EXPECT_EQ(readFile(home.home / "Failed" / "UP1.tra"), joinLinesCrLf(badGrade))
        << "as the instrument wrote it, not rebuilt";
    const auto log = splitLines(home.logText());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" failed file UP1.tra: "), std::string::npos) << log[0];
    // The single log line gives the reason and names the offending value.
    EXPECT_NE(log[0].find("'x'"), std::string::npos) << "the reason names the value: " << log[0];

    // Failed again under the same name: kept beside the first.
    home.result("UP1.tra", badGrade);
    for (int tick = 0; tick < 3; ++tick)
        runIntake();
    EXPECT_TRUE(fs::exists(home.home / "Failed" / "UP1_2.tra"));
}

} // namespace
} // namespace gelmira

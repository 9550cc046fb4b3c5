#include "app/intake.h"
#include "app/settings_reader.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace test;
namespace fs = std::filesystem;

std::string replaced(std::string line, const std::string& from, const std::string& to) {
    line.replace(line.find(from), from.size(), to);
    return line;
}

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
        if (c.inserted)
            lines.insert(lines.begin() + long(c.line), c.text);
        else
            lines[c.line] = c.text;
        EXPECT_EQ(recordCheckPasses(lines), c.passes) << c.what;
    }
}

class IntakeTest : public ::testing::Test {
protected:
    void SetUp() override {
        state.settings.home = home.home;
        state.observer = &observer;
        runStartup(state);
    }

    void runIntake() {
        readSettings(state.settings);
        intake.run(state);
    }

    Home home;
    RecordingObserver observer;
    StationState state;
    Intake intake;
};

TEST_F(IntakeTest, WhatBecomesOfEachFile) {
    const auto good = goodResult();
    auto corrupt = good;
    corrupt[1] = pLine().substr(0, pLine().size() - 1);
    auto badWell = good;
    badWell[4] = replaced(good[4], "AHG^1^", "AHG^9^");
    auto withComment = good;
    withComment.insert(withComment.begin() + 3, "C|1|a comment|");

    home.result("XY123.tra", good);
    home.result("UP1.tra", {hLine(), pLine(), oLine(), lLine()});
    home.result("UP123.tra", corrupt);
    home.result("UP9.tra", badWell);
    home.result("UP5.tra", withComment);
    home.result("UP6.txt", good);
    runIntake();

    const fs::path dest = home.home / "Dest";
    // A foreign name or extension: untouched, not copied.
    EXPECT_TRUE(fs::exists(home.source / "XY123.tra"));
    EXPECT_FALSE(fs::exists(dest / "XY123.tra"));
    EXPECT_TRUE(fs::exists(home.source / "UP6.txt"));
    EXPECT_FALSE(fs::exists(dest / "UP6.txt"));
    // No R line: deleted without a log line, the copy stays.
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_TRUE(fs::exists(dest / "UP1.tra"));
    // Corrupt (a P record one "|" short, a well number out of range): logged and deleted.
    EXPECT_FALSE(fs::exists(home.source / "UP123.tra"));
    EXPECT_FALSE(fs::exists(home.source / "UP9.tra"));
    EXPECT_EQ(readFile(dest / "UP123.tra"), joinLinesCrLf(corrupt)) << "the untouched copy";
    const std::string log = home.logText();
    EXPECT_NE(log.find(" corrupt file UP123.tra\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" corrupt file UP9.tra\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("UP1.tra"), std::string::npos);
    EXPECT_EQ(log.find("UP5.tra"), std::string::npos) << "a comment line is not checked";
    // Well formed: interpreted, which consumes it; Dest keeps it as the instrument wrote it.
    EXPECT_FALSE(fs::exists(home.source / "UP5.tra"));
    EXPECT_EQ(readFile(dest / "UP5.tra"), joinLinesCrLf(withComment));
    EXPECT_TRUE(state.workList.empty());
    EXPECT_TRUE(observer.messages.empty());
}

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

TEST_F(IntakeTest, EarlierCopyInDestIsKept) {
    writeFile(home.home / "Dest" / "UP1.tra", "earlier copy");
    home.result("UP1.tra", {hLine(), lLine()});
    runIntake();
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_EQ(readFile(home.home / "Dest" / "UP1.tra"), "earlier copy");
}

TEST_F(IntakeTest, FileStillBeingWrittenWaitsForALaterTick) {
    // Our clock stands still half a second after the file was last written.
    const auto file = home.result("UP1.tra", {hLine(), lLine()}, {}, std::chrono::seconds(0));
    auto now = fs::last_write_time(file) + std::chrono::milliseconds(500);
    Intake settling([&now] { return now; });
    readSettings(state.settings);
    settling.run(state);
    EXPECT_TRUE(fs::exists(file)) << "left alone, not even copied";
    EXPECT_FALSE(fs::exists(home.home / "Dest" / "UP1.tra"));

    now += std::chrono::milliseconds(500);
    settling.run(state);
    EXPECT_FALSE(fs::exists(file)) << "unchanged for a second";
    EXPECT_TRUE(fs::exists(home.home / "Dest" / "UP1.tra"));
}

TEST(IntakeClock, WriterClockAheadNeedsTheFileToStandStillByOurClock) {
    Home home;
    RecordingObserver observer;
    StationState state;
    state.settings.home = home.home;
    state.observer = &observer;
    runStartup(state);
    auto now = fs::file_time_type::clock::now();
    Intake intake([&now] { return now; });

    // A share whose clock runs a minute ahead.
    home.result("UP1.tra", {hLine(), lLine()}, {}, std::chrono::seconds(-60));
    intake.run(state);
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra"));
    now += std::chrono::milliseconds(500);
    intake.run(state);
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra"));
    now += std::chrono::milliseconds(600);
    intake.run(state);
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra")) << "unchanged for 1.1 s by our clock";

    // A file that grows between two looks starts its wait again.
    auto file = home.result("UP2.tra", {hLine()}, {}, std::chrono::seconds(-60));
    intake.run(state);
    now += std::chrono::milliseconds(1500);
    writeLines(file, {hLine(), lLine()});
    fs::last_write_time(file, now + std::chrono::seconds(60));
    intake.run(state);
    EXPECT_TRUE(fs::exists(file));
    now += std::chrono::milliseconds(1500);
    intake.run(state);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(IntakeTest, CopyFailureKeepsTheFileAndReportsIt) {
    // Dest cannot be made: a plain file stands where the folder should be.
    home.config("Dest=\\blocked\n");
    writeFile(home.home / "blocked", "not a folder");
    home.result("UP1.tra", {hLine(), lLine()});
    try {
        runIntake();
        FAIL() << "the failed copy went unreported";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find("UP1.tra"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::exists(home.source / "UP1.tra")) << "never deleted without its copy";

    // Once Dest can be made again the file goes through at the next tick.
    fs::remove(home.home / "blocked");
    runIntake();
    EXPECT_FALSE(fs::exists(home.source / "UP1.tra"));
    EXPECT_TRUE(fs::exists(home.home / "blocked" / "UP1.tra")) << "a missing Dest is re-created";
}

TEST_F(IntakeTest, MultiInstrumentPassesSkipInstrumentsWithoutFolder) {
    const fs::path one = home.dir / "vision1";
    const fs::path three = home.dir / "vision3";
    fs::create_directories(one);
    fs::create_directories(three);
    home.config("[Multi]\ninstrCount=3\ntraVision1=" + one.string() +
                "\ntraVision3=" + three.string() + "\n");
    home.result("UP1.tra", {hLine(), lLine()}, one);
    home.result("UP3.tra", {hLine(), lLine()}, three);
    home.result("UP0.tra", {hLine(), lLine()}); // in the single-instrument Source
    runIntake();

    EXPECT_FALSE(fs::exists(one / "UP1.tra"));
    EXPECT_FALSE(fs::exists(three / "UP3.tra"));
    EXPECT_TRUE(fs::exists(home.source / "UP0.tra")) << "Source is not searched";
    EXPECT_EQ(observer.labels,
              (std::vector<std::string>{"Vision 1", "Vision 2", "Vision 3", "(hidden)"}));
    EXPECT_EQ(state.settings.Source, "") << "the last pass's folder until the next read";
    EXPECT_FALSE(observer.lamps[FolderLamp::Source].on) << "lamps follow each instrument";
}

} // namespace
} // namespace gelmira

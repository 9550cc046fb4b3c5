// The intake's hand-over to the rebuild and the walk: what they leave in the
// station's state, and the interpretation lamp.
#include "app/pipeline.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "results/result_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

using namespace gelmira::test;

// Records each lamp change in order, so a test can check the whole on/off sequence.
struct LampObserver : StationObserver {
    void interpretationLampChanged(bool on) override { lamp.push_back(on); }
    std::vector<bool> lamp;
};

struct ResultsStation {
    TempDir dir;
    StationState state;
    LampObserver observer;

    ResultsStation() {
        state.settings.home = dir / "home";
        fs::create_directories(dir / "home" / "log");
        state.observer = &observer;
    }
    // Writes the lines, makes the file the station's current result file and returns its path.
    fs::path file(const std::string& name, const std::vector<std::string>& lines) {
        writeLines(dir / name, lines);
        state.currentResultFile = dir / name;
        return dir / name;
    }
};

TEST(PipelineResults, TheRebuildLeavesTheLastCassetteForTheColourLog) {
    ResultsStation s;
    const auto first = s.file("UP1.tra", {hLine(), pLine(), oLine(), rLine(),
                                          mLine({.well = "2", .cassette = "KB"}),
                                          mLine({.well = "1", .cassette = "KA"})});
    // The M lines come in well order 2 then 1. Rebuilding sorts well 1 first, yet rebuiltK7 takes
    // KA from the last M line in the original file.
    rebuildAcceptedFile(s.state, first);
    EXPECT_EQ(s.state.current.rebuiltK7, "KA") << "the last in file order, not in sorted order";
    EXPECT_EQ(splitLines(readFile(first)).at(4).substr(0, 16), "M|1|Anti-A|AHG^1");

    const auto second = s.file("UP2.tra", {hLine(), rLine()});
    rebuildAcceptedFile(s.state, second);
    EXPECT_EQ(s.state.current.rebuiltK7, "KA") << "a file without wells keeps the earlier one";
}

TEST(PipelineResults, TheWalkFillsTheStateAndLeavesTheFileToItsCaller) {
    ResultsStation s;
    const auto file = s.file("UP3.tra", {hLine(), pLine(), oLine(), rLine(1, "ABO"),
                                         mLine({.cassette = "K1"}), lLine()});
    int cassettes = 0;
    // The callback runs once per cassette. The lamp goes on when the walk starts and off when it
    // ends.
    interpretAcceptedFile(s.state, file, [&cassettes] { ++cassettes; });
    EXPECT_EQ(cassettes, 1) << "the one cassette, after the last line";
    EXPECT_TRUE(fs::exists(file)) << "removed only once every output is made";
    EXPECT_EQ(s.state.current.OID, "S001");
    EXPECT_EQ(s.state.workList.back(), "K7 num K1_1");
    EXPECT_EQ(s.observer.lamp, (std::vector<bool>{true, false}));
}

TEST(PipelineResults, AnErrorLeavesTheFileAndTheLampLit) {
    ResultsStation s;
    const auto file = s.file("UP4.tra", {hLine(), rLine(), mLine({.grade = "x^^0^"}), lLine()});
    // The grade "x^^0^" makes the walk throw ConversionError. The lamp records only "on", and the
    // input file is kept.
    EXPECT_THROW(interpretAcceptedFile(s.state, file, [] {}), ConversionError);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(s.observer.lamp, (std::vector<bool>{true}));
}

} // namespace
} // namespace gelmira

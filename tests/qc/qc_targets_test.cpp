/*
 * Tests how QC results are compared with the target table and how the qualitative settings
 * workbook becomes targets. compareQcColumn compares a result with every target title that begins
 * the test name, reading the given tube's row. It returns the target and the OK/NOK verdict of the
 * last match, and calls back with the target for some failures. QcSettings holds "+"/"-" marks per
 * tube plus a maxima row; appliedQcSettings and saveQcSettings turn the marks into the column
 * maximum or zero.
 */
#include "platform/errors.h"
#include "platform/xls.h"
#include "qc/qc_targets.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// Columns 0-7 descriptive, 8-10 screening, 11 on tests.
TextTable targets(const std::vector<std::string>& titles,
                  const std::vector<std::vector<std::string>>& tubes) {
    // Columns 8-10 hold screening values (1, 0, 0) in every tube row, so the maxima in the
    // settings tests have known values there.
    TextTable t;
    std::vector<std::string> title(11, "");
    title[1] = "Label";
    title[8] = "0.8-Surg1";
    title.insert(title.end(), titles.begin(), titles.end());
    t.appendRow(title);
    for (size_t i = 0; i < tubes.size(); ++i) {
        std::vector<std::string> row(11, "");
        row[1] = "Tube " + std::to_string(i + 1);
        row[8] = "1";
        row[9] = row[10] = "0";
        row.insert(row.end(), tubes[i].begin(), tubes[i].end());
        t.appendRow(row);
    }
    return t;
}

struct Outcome {
    QcVerdict verdict;
    std::vector<std::string> alerts;
};

Outcome compare(const TextTable& grid, const std::string& test, const std::string& result,
                const std::string& tube = "1") {
    Outcome o;
    // Each alert call records the target it was given, so the tests can count alerts and check
    // their targets.
    o.verdict = compareQcColumn(grid, test, result, tube,
                                [&o](const std::string& target) { o.alerts.push_back(target); });
    return o;
}

TEST(CompareQcColumn, NumberAndZeroTargets) {
    const TextTable grid = targets({"Anti-D", "Anti-A", "Anti-B"}, {{"3", "0", "2.5"}});
    struct Case {
        const char* test;
        const char* result;
        const char* target;
        const char* verdict;
        bool alert;
    } cases[] = {
        {"Anti-D", "4", "3", "OK", false},    // "4+" logged as "4"
        {"Anti-D", "3", "3", "OK", false},    // at least the target
        {"Anti-D", "2", "3", "NOK", true},    // too weak
        {"Anti-D", "0.5", "3", "NOK", false}, // not digits only: no alert
        {"Anti-D", "?", "3", "NOK", false},   //
        {"Anti-A", "0", "0", "OK", false},    // negative as asked
        {"Anti-A", "1", "0", "NOK", true},    //
        {"Anti-A", "00", "0", "NOK", true},   // compared as text
        {"Anti-A", "-", "0", "NOK", false},   //
        {"Anti-B", "2", "2.5", "NOK", true},  // "." is the decimal separator
        {"Anti-B", "3", "2.5", "OK", false},  //
        {"Anti-Kell", "4", "", "", false},    // no title begins the name
        {"anti-D", "4", "", "", false},       // letter case counts
    };
    // The rules these cases show: a digits-only result passes when it is numerically at least a
    // nonzero target, and fails with an alert otherwise. A zero target needs the text "0" exactly,
    // so "00" fails with an alert. A result that is not all digits fails without an alert.
    for (const auto& c : cases) {
        const Outcome o = compare(grid, c.test, c.result);
        EXPECT_EQ(o.verdict, (QcVerdict{c.target, c.verdict})) << c.test << " " << c.result;
        EXPECT_EQ(o.alerts.size(), c.alert ? 1u : 0u) << c.test << " " << c.result;
    }
}

TEST(CompareQcColumn, EveryMatchingTitleIsCompared) {
    const TextTable grid = targets({"A", "AB"}, {{"0", "1"}});
    // Both "A" and "AB" begin the name "AB". Against "A", the result 2 is not "0", which gives an
    // alert with "0". Against "AB", 2 >= 1 is OK, and being the last match, that is the verdict
    // returned.
    const Outcome o = compare(grid, "AB", "2");
    EXPECT_EQ(o.verdict, (QcVerdict{"1", "OK"}));       // the record shows the last comparison
    EXPECT_EQ(o.alerts, std::vector<std::string>{"0"}); // "A" wants "0"
}

TEST(CompareQcColumn, TubeThreeAndSmallTables) {
    const TextTable grid = targets({"Anti-D"}, {{"3"}, {"3"}, {"3"}, {"3"}});
    // Tube 3 is not compared: even result 0 against target 3 gives no target, verdict OK and no
    // alert.
    EXPECT_EQ(compare(grid, "Anti-D", "0", "3").verdict, (QcVerdict{"", "OK"}));
    EXPECT_TRUE(compare(grid, "Anti-D", "0", "3").alerts.empty());

    TextTable narrow;
    narrow.appendRow({"a", "b", "c"});
    // A table with no test columns gives an empty verdict, even with no tube given.
    EXPECT_EQ(compare(narrow, "Anti-D", "0", "").verdict, QcVerdict{});
}

TEST(CompareQcColumn, ConversionErrors) {
    const TextTable grid = targets({"Anti-D", "Anti-C"}, {{"", "2,5"}});
    // With a matching test column, an empty tube cannot be read as a number and throws.
    EXPECT_THROW(compare(grid, "Anti-D", "1", ""), ConversionError); // no tube decoded
    EXPECT_THROW(compare(grid, "Anti-D", "1"), ConversionError);     // empty target
    EXPECT_THROW(compare(grid, "Anti-C", "1"), ConversionError);     // "," is no decimal point
    // The target is read only for digits-only results, so "0.5" never reaches the bad "2,5".
    EXPECT_NO_THROW(compare(grid, "Anti-C", "0.5")); // a non-digit result reads no target
    EXPECT_DOUBLE_EQ(targetValue("2.5"), 2.5);
}

TEST(CompareQcColumn, TargetsReadFromAWorkbook) {
    const TextTable grid = readXls(test::testData("qc/QC_Target.xls"));
    EXPECT_EQ(compare(grid, "Anti-A", "4").verdict, (QcVerdict{"3", "OK"}));
    EXPECT_EQ(compare(grid, "Anti-B", "0").verdict, (QcVerdict{"0", "OK"}));
    const Outcome weak = compare(grid, "Anti-D", "1");
    EXPECT_EQ(weak.verdict, (QcVerdict{"3", "NOK"}));
    EXPECT_EQ(weak.alerts, std::vector<std::string>{"3"});
    // Tube 4 in the workbook asks only 2 for Anti-D, so 2 passes there.
    EXPECT_EQ(compare(grid, "Anti-D", "2", "4").verdict, (QcVerdict{"2", "OK"}));
    EXPECT_EQ(compare(grid, "0.8-Surg1", "0", "3").verdict, (QcVerdict{"", "OK"}));

    const QcSettings settings = loadQcSettings(test::testData("qc/QC_Target_qual.xls"), grid);
    EXPECT_EQ(settings.grid.cell(1, 13), "+");
    EXPECT_EQ(settings.grid.cell(2, 13), "-");
    EXPECT_EQ(settings.grid.cell(settings.maximaRow(), 13), "3");
    const TextTable applied = appliedQcSettings(settings, grid);
    EXPECT_EQ(applied.cell(1, 13), "3");
    // A "+" mark takes the column's largest target (3), so tube 4 gets 3 instead of its own 2; a
    // "-" mark gives "0".
    EXPECT_EQ(applied.cell(4, 13), "3"); // "+" takes the column's largest target, not 2
    EXPECT_EQ(applied.cell(2, 13), "0");
}

TEST(QcSettings, MaximaRowValidationAndSave) {
    const TextTable grid =
        targets({"Anti-D", "Anti-A"}, {{"3", "0"}, {"1", "0"}, {"0", "0"}, {"2", "0"}});
    TextTable qual;
    qual.appendRow(grid.rows()[0]);
    for (int t = 1; t <= 4; ++t)
        qual.appendRow({"", "Tube", "", "", "", "", "", "", "+", "-", "-", "+", "-"});

    QcSettings settings = qcSettingsFrom(qual, grid);
    // The maxima row follows the four tube rows. Each cell holds its column's largest target: 1
    // for screening column 8, 3 for Anti-D, 0 for Anti-A.
    ASSERT_EQ(settings.maximaRow(), 5u);
    EXPECT_EQ(settings.grid.cell(5, 8), "1");
    EXPECT_EQ(settings.grid.cell(5, 11), "3");
    EXPECT_EQ(settings.grid.cell(5, 12), "0");
    EXPECT_TRUE(invalidQcSettingsCells(settings).empty());

    settings.grid.setCell(3, 11, "-");
    const TextTable applied = appliedQcSettings(settings, grid);
    EXPECT_EQ(applied.cell(1, 11), "3");
    // Tube 2 has target 1 but is marked "+", so it gets the column maximum 3.
    EXPECT_EQ(applied.cell(2, 11), "3"); // "+" takes the column's largest target
    EXPECT_EQ(applied.cell(3, 11), "0");
    EXPECT_EQ(applied.cell(1, 1), "Tube 1"); // other cells keep their values

    settings.grid.setCell(2, 11, "x");
    settings.grid.setCell(4, 12, "");
    // Invalid cells are returned as (row, column) pairs in row order; both "x" and an empty mark
    // are refused.
    EXPECT_EQ(invalidQcSettingsCells(settings), (std::vector<QcSettingsCell>{{2, 11}, {4, 12}}));

    // A titled test column left blank in every tube row: the workbook keeps no
    // trailing blank cells, so the tube rows end before it; its cells are refused too.
    TextTable blankColumn = qual;
    for (size_t r = 1; r <= 4; ++r)
        blankColumn.rows()[r].resize(12);
    EXPECT_EQ(invalidQcSettingsCells(qcSettingsFrom(blankColumn, grid)),
              (std::vector<QcSettingsCell>{{1, 12}, {2, 12}, {3, 12}, {4, 12}}));
}

TEST(QcSettings, MaximaGoToTheHiddenRowWhateverTheWorkbookShape) {
    const TextTable grid = targets({"Anti-D"}, {{"2"}, {"4"}});
    TextTable qual;
    qual.appendRow(grid.rows()[0]);
    for (int t = 1; t <= 5; ++t) // one tube row more than usual
        qual.appendRow({"", "Tube", "", "", "", "", "", "", "+", "+", "+", "+"});
    const QcSettings settings = qcSettingsFrom(qual, grid);
    // Five tube rows put the maxima row at 6, after the last tube row rather than at a fixed
    // position.
    EXPECT_EQ(settings.maximaRow(), 6u);
    EXPECT_EQ(settings.grid.cell(5, 11), "+"); // the fifth tube row is not overwritten
    EXPECT_EQ(settings.grid.cell(6, 11), "4");
    // The fifth tube row's "+" takes the maximum 4.
    EXPECT_EQ(appliedQcSettings(settings, grid).cell(5, 11), "4");

    TextTable bad = grid;
    bad.setCell(2, 11, "2.5");
    // A target of "2.5" in the table makes building the settings throw ConversionError.
    EXPECT_THROW(qcSettingsFrom(qual, bad), ConversionError);
}

TEST(QcSettings, SaveWritesTheWorkbookOnlyWhenEveryCellIsValid) {
    test::TempDir dir;
    TextTable grid = targets({"Anti-D"}, {{"3"}, {"1"}, {"0"}, {"2"}});
    TextTable qual;
    qual.appendRow(grid.rows()[0]);
    for (const char* v : {"+", "-", "-", "+"})
        qual.appendRow({"", "Tube", "", "", "", "", "", "", "+", "-", "-", v});
    writeXls(dir / "QC_Target_qual.xls", qual);

    QcSettings settings = loadQcSettings(dir / "QC_Target_qual.xls", grid);
    settings.grid.setCell(2, 11, "x");
    const TextTable before = grid;
    // An invalid mark makes the save return it and change nothing: the grid stays as it was and no
    // workbook is written.
    EXPECT_EQ(saveQcSettings(settings, grid, dir / "QC_Target.xls"),
              (std::vector<QcSettingsCell>{{2, 11}}));
    EXPECT_EQ(grid, before);
    EXPECT_FALSE(std::filesystem::exists(dir / "QC_Target.xls"));

    settings.grid.setCell(2, 11, "+");
    EXPECT_TRUE(saveQcSettings(settings, grid, dir / "QC_Target.xls").empty());
    const TextTable saved = readXls(dir / "QC_Target.xls");
    for (size_t r = 1; r <= 4; ++r)
        EXPECT_EQ(saved.cell(r, 11), r == 3 ? "0" : "3") << r;
    EXPECT_EQ(saved.cell(0, 11), "Anti-D");
    // A successful save also updates the grid passed in, so the new targets are used without
    // reloading.
    EXPECT_EQ(grid.cell(2, 11), "3"); // the new targets apply at once
}

} // namespace
} // namespace gelmira

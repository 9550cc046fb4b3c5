/*
 * Tests the QC log format and log file handling. rdText turns a fourteen-digit RDT into dd/mm/yyyy
 * hh:mm:ss text, and cutBeforePlus trims a grade at "+". qcRecordLine builds the eighteen
 * comma-separated record fields, and outOfRangeLine builds the out-of-range line. Log lines are
 * read both plain and in the quoted form the log view saves, and tidyQcLogFile rewrites the file
 * sorted, without repeats, with the title line first.
 */
#include "qc/qc_fixtures.h"
#include "qc/qc_log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

CurrentResult qcResult() {
    CurrentResult r = test::gradedQcCassette("50512345", {"Anti-D", "Anti-A", "", "Anti-B", "", ""},
                                             {"4+", "0", "", "0.5", "", ""});
    r.ComTest = {"", "", "", "weak", "", ""};
    return r;
}

TEST(QcRecord, DateTextGradeAndEighteenFields) {
    EXPECT_EQ(rdText("20240302093015"), "02/03/2024 09:30:15");
    EXPECT_EQ(withTwoDigitDay("2/03/2024 09:30:15"), "02/03/2024 09:30:15");
    EXPECT_EQ(withTwoDigitDay("12/03/2024 09:30:15"), "12/03/2024 09:30:15");
    // A short RDT fills only what it covers: here just the year, with the separators left around
    // empty parts.
    EXPECT_EQ(rdText("2024"), "//2024 ::"); // a short RDT gives what it has

    // A grade of "+" alone leaves nothing before the plus, so the logged grade is empty.
    for (auto [grade, logged] : {std::pair{"4+", "4"}, {"0", "0"}, {"0.5", "0.5"}, {"+", ""}})
        EXPECT_EQ(cutBeforePlus(grade), logged) << grade;

    const CurrentResult r = qcResult();
    // Fields 8, 9, 14 and 16 stay empty. Field 10 is the column number, 13 is the comment, 15 is
    // the target and 17 is the verdict.
    EXPECT_EQ(qcRecordLine(r, "02/03/2024 09:30:15", 1, {"3", "OK"}),
              "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,A12,,,1,"
              "Anti-D,4,,,3,,OK");
    // An empty verdict leaves both the target and the verdict fields empty, but the record still
    // has all eighteen fields.
    const auto fields = splitQcLogLine(qcRecordLine(r, "x", 4, {}));
    ASSERT_EQ(fields.size(), size_t(kQcRecordFields));
    EXPECT_EQ(fields[10], "4");
    EXPECT_EQ(fields[12], "0.5");
    EXPECT_EQ(fields[13], "weak");
    EXPECT_EQ(fields[15], "");
    EXPECT_EQ(fields[17], "");
}

TEST(QcRecord, OutOfRangeLine) {
    CurrentResult r = qcResult();
    // Three spaces come before the flag.
    EXPECT_EQ(outOfRangeLine("02/03/2024 10:00:00", "Unknown", r, "NOK"),
              "02/03/2024 10:00:00 QC out of range ! User: Unknown Instr: 2 OrderID: "
              "12QC345678901X K7lot: A12 QCFlag:   NOK");
}

TEST(QcLogLines, BothFormsSplitIntoTheSameColumns) {
    const std::string plain = "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,"
                              "A12,,,1,Anti-D,4,,,3,,OK";
    // The saved form quotes empty fields, doubles inner quotes, and carries two extra columns
    // after the verdict.
    const std::string saved = "02/03/2024 09:30:15,2,12QC345678901X,L2405,30/06/2024,1,50512345,"
                              "A12,\"\",\"\",1,Anti-D,4,\"\",\"\",3,\"\",OK,\"checked, "
                              "\"\"fine\"\"\",Alice";
    test::TempDir dir;
    test::writeLines(dir / "log.txt", {plain, saved});
    const TextTable table = loadQcLogTable(dir / "log.txt");
    ASSERT_EQ(table.rowCount(), 2u);
    for (size_t c = 0; c < size_t(kQcRecordFields); ++c)
        EXPECT_EQ(table.cell(0, c), table.cell(1, c)) << "column " << c;
    EXPECT_EQ(table.cell(0, 18), "");
    EXPECT_EQ(table.cell(1, 18), "checked, \"fine\"");
    EXPECT_EQ(table.cell(1, 19), "Alice");

    std::vector<std::string> fields = splitQcLogLine(saved);
    // viewSavedLine quotes exactly as the view does, so splitting and joining again restores the
    // same text.
    EXPECT_EQ(viewSavedLine(fields), saved); // the view's form survives a round trip
}

TEST(QcLogLines, TitleLineIsRecognised) {
    std::vector<std::string> titles = qcLogTitles();
    EXPECT_TRUE(isQcLogTitleLine(viewSavedLine(titles)));
    // The title line must still be recognised once its first cell is blank.
    titles[0] = ""; // the view clears the first title when it closes
    EXPECT_TRUE(isQcLogTitleLine(viewSavedLine(titles)));
    EXPECT_FALSE(isQcLogTitleLine("02/03/2024 09:30:15,2,12QC345678901X"));
}

TEST(TidyQcLog, SortsIgnoringCaseDropsRepeatsKeepsTitleAndEncoding) {
    const std::string title = viewSavedLine(qcLogTitles());
    const std::string jan =
        "15/01/2024 08:00:00,1,12QC000000001A,L1,,1,K1,A12,,,1,Anti-D,4,,,3,,OK";
    const std::string mar =
        "02/03/2024 08:00:00,1,12QC000000001A,L1,,1,K1,A12,,,1,Anti-D,4,,,3,,OK";
    const std::string marSaved = "02/03/2024 09:00:00,1,12QC000000001A,L1,\"\",1,K1,A12,\"\",\"\","
                                 "1,Anti-D,4,\"\",\"\",3,\"\",OK,\"\",\"\"";
    std::string marUpper = mar;
    marUpper.replace(marUpper.find("Anti-D"), 6, "ANTI-D");

    test::TempDir dir;
    const auto log = dir / "log.txt";
    // The input holds a UTF-8 byte-order mark, the title line in the middle, a blank line, a
    // repeated jan and an upper-case copy of mar.
    test::writeFile(log, "\xEF\xBB\xBF" + jan + "\r\n" + title + "\r\n" + marSaved + "\r\n" + mar +
                             "\r\n\r\n" + jan + "\r\n" + marUpper + "\r\n");
    tidyQcLogFile(log);
    // The sort is on text, so "02/03" (March) comes before "15/01" (January). Within March, 08:00
    // comes before 09:00. marUpper is dropped as a repeat of mar when case is ignored.
    EXPECT_EQ(test::readFile(log),
              "\xEF\xBB\xBF" + title + "\r\n" + mar + "\r\n" + marSaved + "\r\n" + jan + "\r\n");

    // Without a byte-order mark the file stays without one.
    test::writeLines(log, {jan, mar, jan});
    tidyQcLogFile(log);
    EXPECT_EQ(test::readFile(log), mar + "\r\n" + jan + "\r\n");

    // A missing log is left missing rather than created empty.
    tidyQcLogFile(dir / "missing.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
}

} // namespace
} // namespace gelmira

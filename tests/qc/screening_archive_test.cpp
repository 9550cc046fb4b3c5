/*
 * These tests cover three operations on the QC log. checkScreeningCells judges tube 3's groups of
 * three 0.8-Surg lines and rewrites their verdicts. archiveLot moves a lot's lines into
 * QC_Archive-Lot_<lot>.log. archiveOld moves lines older than a four-month cut-off into a
 * month-named file. record builds either the view-saved form through viewSavedLine or a plain
 * comma-joined line, so each rule is checked on both forms, and verdicts reads back field 17
 * through splitQcLogLine.
 */
#include "platform/errors.h"
#include "platform/files.h"
#include "qc/lot_archive.h"
#include "qc/qc_log.h"
#include "qc/screening_check.h"
#include "support/fault_mounts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace gelmira {
namespace {

// A QC log line in the view-saved form (verdict between two quoted empty fields)
// or the plain form.
std::string record(const std::string& date, const std::string& lot, const std::string& tube,
                   const std::string& test, const std::string& result, const std::string& verdict,
                   bool saved = true, const std::string& action = "") {
    // Eighteen fields, with the verdict at index 17; the saved form adds the action text at index
    // 18 and one more empty field.
    std::vector<std::string> f{
        date, "1",  "12QC000000001A", lot, "30/06/2024", tube, "K1", "B07",  "", "",
        "1",  test, result,           "",  "",           "",   "",   verdict};
    // In the plain form the fields are joined with bare commas and nothing is quoted.
    if (!saved) {
        std::string line;
        for (size_t i = 0; i < f.size(); ++i)
            line += (i ? "," : "") + f[i];
        return line;
    }
    f.push_back(action);
    f.push_back("");
    return viewSavedLine(f);
}

std::vector<std::string> group(const std::string& tube, const std::string& r1,
                               const std::string& r2, const std::string& r3,
                               const std::string& verdict, bool saved = true) {
    // Three consecutive lines with the same date, lot and tube, for tests 0.8-Surg1 to 0.8-Surg3
    // in that order, all carrying the same verdict.
    return {record("02/03/2024 10:00:00", "L1", tube, "0.8-Surg1", r1, verdict, saved),
            record("02/03/2024 10:00:00", "L1", tube, "0.8-Surg2", r2, verdict, saved),
            record("02/03/2024 10:00:00", "L1", tube, "0.8-Surg3", r3, verdict, saved)};
}

std::vector<std::string> verdicts(const fs::path& log) {
    std::vector<std::string> out;
    for (const std::string& line : readLines(log))
        out.push_back(splitQcLogLine(line)[17]);
    return out;
}

// A group is valid when some cells react and some do not, and checkScreeningCells returns true
// when any group is invalid. The verdict is rewritten in both directions: NOK becomes OK for a
// valid group, and OK becomes NOK for an invalid one.
TEST(ScreeningCheck, JudgesTubeThreeGroups) {
    struct Case {
        const char *r1, *r2, *r3, *before, *after;
        bool red;
    } cases[] = {
        {"0", "2", "0", "NOK", "OK", false},  // some react, some do not: valid
        {"0", "0", "0", "OK", "NOK", true},   // none reacts
        {"1", "3", "2", "OK", "NOK", true},   // all react
        {"0.5", "0", "0", "OK", "NOK", true}, // "0.5" counts as 0
        {"4+", "0", "0", "NOK", "OK", false},
    };
    for (const auto& c : cases) {
        // Each case is run once on view-saved lines and once on plain lines, with the same
        // expected outcome.
        for (bool saved : {true, false}) {
            test::TempDir dir;
            test::writeLines(dir / "log.txt", group("3", c.r1, c.r2, c.r3, c.before, saved));
            EXPECT_EQ(checkScreeningCells(dir / "log.txt"), c.red) << c.r1 << c.r2 << c.r3;
            EXPECT_EQ(verdicts(dir / "log.txt"), std::vector<std::string>(3, c.after))
                << c.r1 << c.r2 << c.r3 << " saved=" << saved;
        }
    }
}

TEST(ScreeningCheck, LeavesEverythingElseAsWritten) {
    test::TempDir dir;
    // Tube 1 with three zero results would be invalid on tube 3, yet it stays OK.
    std::vector<std::string> lines = group("1", "0", "0", "0", "OK"); // tube 1 is not judged
    const auto split = group("3", "0", "0", "0", "OK");
    lines.push_back(split[0]);
    lines.push_back(record("02/03/2024 11:00:00", "L1", "3", "Anti-D", "0", "OK"));
    // An Anti-D line sits between Surg1 and Surg2, so these three lines form no group.
    lines.push_back(split[1]); // not directly after its "0.8-Surg1" line
    lines.push_back(split[2]);
    lines.push_back(record("03/03/2024 10:00:00", "L1", "3", "0.8-Surg1", "0", "OK", true,
                           "checked")); // among the last two lines: no group
    lines.push_back(record("03/03/2024 10:00:00", "L1", "3", "0.8-Surg2", "0", "OK"));
    // A UTF-8 byte-order mark and CRLF endings are used. The byte-for-byte check below shows that
    // when nothing is judged the file is left untouched, including both of these.
    test::writeFile(dir / "log.txt", "\xEF\xBB\xBF" + joinLinesCrLf(lines));

    EXPECT_FALSE(checkScreeningCells(dir / "log.txt"));
    EXPECT_EQ(test::readFile(dir / "log.txt"), "\xEF\xBB\xBF" + joinLinesCrLf(lines));
}

TEST(ScreeningCheck, VerdictWithActionTextAndUnreadableResult) {
    test::TempDir dir;
    auto lines = group("3", "0", "0", "0", "OK");
    // The middle line has a lower-case verdict and an action containing a comma. The all-zero
    // group still turns all three lines to NOK, and the quoted action survives as one field at
    // index 18.
    lines[1] =
        record("02/03/2024 10:00:00", "L1", "3", "0.8-Surg2", "0", "ok", true, "re-run, see note");
    test::writeLines(dir / "log.txt", lines);
    EXPECT_TRUE(checkScreeningCells(dir / "log.txt"));
    EXPECT_EQ(verdicts(dir / "log.txt"), std::vector<std::string>(3, "NOK"));
    EXPECT_EQ(splitQcLogLine(readLines(dir / "log.txt")[1])[18], "re-run, see note");

    // A result of "?" cannot be read as a number. The check throws ConversionError, and the log is
    // left as written.
    const auto bad = group("3", "0", "?", "0", "OK");
    test::writeLines(dir / "log.txt", bad);
    EXPECT_THROW(checkScreeningCells(dir / "log.txt"), ConversionError);
    EXPECT_EQ(readLines(dir / "log.txt"), bad);
}

// The QC folder's disk is full while the lot is archived: the log keeps every
// line (the moved ones are then in the archive too, never in neither) and the
// error names the log and the system's reason.
TEST(ArchiveLot, FullDiskKeepsTheQcLogWhole) {
    // Only the QC folder sits on the 64 KiB tmpfs. The archive goes to dir, outside it, so writing
    // the archive succeeds and only rewriting the log runs out of space.
    test::TempDir dir;
    test::ScopedTmpfs disk(dir / "QC", 64 * 1024);
    // The test is skipped where the tmpfs could not be mounted.
    GELMIRA_SKIP_UNLESS_MOUNTED(disk);
    std::vector<std::string> lines{viewSavedLine(qcLogTitles())};
    // Odd values of i give lot A12, that is i = 1, 3, …, 105, so 53 of the 107 lines belong to A12
    // (the archive count checked below).
    for (int i = 0; i < 107; ++i)
        lines.push_back(
            record("01/02/2024 10:00:00", i % 2 ? "A12" : "L9", "1", "Anti-D", "4", "OK"));
    test::writeLines(dir / "QC/log.txt", lines);
    const std::string before = test::readFile(dir / "QC/log.txt");
    // Fills the tmpfs so that the rewrite of the log has no room left.
    test::fillDisk(disk.path());

    try {
        archiveLot(dir / "QC/log.txt", "A12", dir.path());
        ADD_FAILURE() << "no error";
    } catch (const GelmiraError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "QC/log.txt").string()), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    // The log is byte-identical, while its 53 A12 lines are also in the archive.
    EXPECT_EQ(test::readFile(dir / "QC/log.txt"), before);
    EXPECT_EQ(readLines(dir / "QC_Archive-Lot_A12.log").size(), 53u);
}

TEST(ArchiveLot, MovesEveryLineNamingTheLotAndAppends) {
    test::TempDir dir;
    const std::string title = viewSavedLine(qcLogTitles());
    const std::string a1 = record("01/02/2024 10:00:00", "A12", "1", "Anti-D", "4", "OK");
    const std::string a2 = record("02/02/2024 10:00:00", "L9", "1", "Anti-D", "4", "OK", true,
                                  "lot A12 was short"); // the lot text inside another field
    const std::string other = record("03/02/2024 10:00:00", "L9", "1", "Anti-D", "4", "OK");
    const std::string b = record("04/02/2024 10:00:00", "a12", "1", "Anti-D", "4", "OK");
    test::writeLines(dir / "QC/log.txt", {title, a1, a2, other, b});

    const fs::path archive = archiveLot(dir / "QC/log.txt", "A12", dir.path());
    // The archive is named after the lot and placed in the given folder. The title line stays in
    // the log.
    EXPECT_EQ(archive, dir / "QC_Archive-Lot_A12.log");
    EXPECT_EQ(readLines(archive), (std::vector<std::string>{a1, a2}));
    EXPECT_EQ(readLines(dir / "QC/log.txt"), (std::vector<std::string>{title, other, b}));

    // A later run for the same lot keeps what the first one archived.
    const std::string a3 = record("05/02/2024 10:00:00", "A12", "2", "Anti-A", "0", "OK");
    test::writeLines(dir / "QC/log.txt", {title, a3});
    // The second run appends a3 after a1 and a2 and does not overwrite them.
    archiveLot(dir / "QC/log.txt", "A12", dir.path());
    EXPECT_EQ(readLines(archive), (std::vector<std::string>{a1, a2, a3}));
    EXPECT_EQ(readLines(dir / "QC/log.txt"), std::vector<std::string>{title});

    // Nothing to move: the log is left alone, the archive still exists.
    archiveLot(dir / "QC/log.txt", "Z99", dir.path());
    EXPECT_EQ(test::readFile(dir / "QC_Archive-Lot_Z99.log"), "");
    // An empty lot name throws instead of matching every line.
    EXPECT_THROW(archiveLot(dir / "QC/log.txt", "", dir.path()), GelmiraError);

    // A lot that names a folder stays in the archive folder.
    EXPECT_EQ(lotArchiveFile(dir.path(), "../x"), dir / "QC_Archive-Lot___x.log");
}

TEST(ArchiveOld, CutOffFourMonthsBackAndAppends) {
    // The cut-off is the first day of the month four months back. For example, 17 May 2024 gives 1
    // January 2024, and 29 February 2024 gives 1 October 2023.
    EXPECT_EQ(archiveCutOff(QDate(2024, 5, 17)), QDate(2024, 1, 1));
    EXPECT_EQ(archiveCutOff(QDate(2024, 2, 29)), QDate(2023, 10, 1));
    // The file is named month_year.txt, with no zero padding for the month.
    EXPECT_EQ(ageArchiveFile("/h", QDate(2024, 1, 1)), fs::path("/h/1_2024.txt"));

    test::TempDir dir;
    const std::string title = viewSavedLine(qcLogTitles());
    const std::string dec31 = record("31/12/2023 23:59:59", "L1", "1", "Anti-D", "4", "OK");
    const std::string jan1 = record("01/01/2024 00:00:00", "L1", "1", "Anti-D", "4", "OK", false);
    const std::string sep30 = record("30/09/2023 08:00:00", "L1", "1", "Anti-D", "4", "OK");
    const std::string oct1 = record("01/10/2023 08:00:00", "L1", "1", "Anti-D", "4", "OK");
    test::writeLines(dir / "log.txt", {title, dec31, jan1});

    // On 10 May 2024 the cut-off is 1 January 2024. dec31 falls before it and moves, while jan1
    // (plain form) falls exactly on it and stays, as does the title. The file takes the cut-off's
    // month: 1_2024.txt.
    const fs::path may = archiveOld(dir / "log.txt", QDate(2024, 5, 10), dir.path());
    EXPECT_EQ(may, dir / "1_2024.txt");
    EXPECT_EQ(readLines(may), std::vector<std::string>{dec31});
    EXPECT_EQ(readLines(dir / "log.txt"), (std::vector<std::string>{title, jan1}));

    test::writeLines(dir / "log.txt", {sep30, oct1, title});
    // On 3 February 2024 the cut-off is 1 October 2023, so sep30 moves and oct1 stays. A title
    // line in last place is skipped as well.
    const fs::path feb = archiveOld(dir / "log.txt", QDate(2024, 2, 3), dir.path());
    EXPECT_EQ(feb, dir / "10_2023.txt");
    EXPECT_EQ(readLines(feb), std::vector<std::string>{sep30});
    test::writeLines(dir / "log.txt", {sep30});
    // 20 February 2024 gives the same 1 October 2023 cut-off, so sep30 is appended a second time
    // and the log ends up empty.
    archiveOld(dir / "log.txt", QDate(2024, 2, 20), dir.path()); // same month: appended
    EXPECT_EQ(readLines(feb), (std::vector<std::string>{sep30, sep30}));
    EXPECT_TRUE(readLines(dir / "log.txt").empty());

    // A line whose date cannot be read stops the run before anything is written.
    const std::vector<std::string> bad{dec31, "garbage,1,2", jan1};
    test::writeLines(dir / "log.txt", bad);
    EXPECT_THROW(archiveOld(dir / "log.txt", QDate(2024, 5, 10), dir.path()), ConversionError);
    EXPECT_EQ(readLines(dir / "log.txt"), bad);
    EXPECT_EQ(readLines(may), std::vector<std::string>{dec31});
}

} // namespace
} // namespace gelmira

/*
 * Checks the QC audit table and the QC log. It covers loading records in both line forms, date
 * keys, colour banding and verdict colours, filter lists, date-range selection and chronological
 * sorting, report names, the expired-lot scan, and tidying the log by merging appended lines.
 * record() builds lines whose fields are checked by index, and records() turns a list of lines
 * into QcRecords.
 */
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/string_list.h"
#include "qc/audit_table.h"
#include "qc/qc_log.h"
#include "qc/qc_reports.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <random>

namespace gelmira {
namespace {

using test::TempDir;
using test::writeLines;

// An 18-field record as the QC check writes it.
std::string record(const std::string& when, const std::string& k7 = "K1",
                   const std::string& check2 = "OK", const std::string& lot = "A12",
                   const std::string& perdate = "31/12/2030", const std::string& instr = "1") {
    // Field 0 is the date, 3 the lot, 4 the expiry date, 6 the cassette and 17 the second check.
    // Every line built here has exactly 18 fields.
    return when + "," + instr + ",12QC345678901X," + lot + "," + perdate + ",1," + k7 +
           ",KL9,,,1,Anti-D,4,,,3,," + check2;
}

std::vector<QcRecord> records(const std::vector<std::string>& lines) {
    std::vector<QcRecord> out;
    for (const auto& line : lines)
        out.emplace_back(line);
    return out;
}

// Of the five lines, the stored title line and the empty line are skipped, which leaves 3 records.
// In the quoted form, commas inside quotes stay in the field, doubled quotes become one quote, and
// fields 18 and 19 are present.
TEST(AuditTable, BothLineFormsLoadIntoTheSameColumnsAndTheStoredTitleLineIsNoRecord) {
    TempDir dir;
    const std::vector<std::string> titles(qcLogTitles());
    writeLines(dir / "log.txt",
               {viewSavedLine(titles), record("01/03/2024 10:00:00"),
                "02/03/2024 10:00:00,1,\"O,ID\",A12,31/12/2030,1,K2,KL9,\"\",\"\",2,Anti-D,4,"
                "\"\",\"\",3,\"\",OK,\"checked \"\"twice\"\"\",Alice",
                "", "garbage"});
    const std::vector<QcRecord> loaded = loadQcRecords(dir / "log.txt");
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].field(6), "K1");
    EXPECT_EQ(loaded[0].field(18), "");
    EXPECT_EQ(loaded[1].field(2), "O,ID");
    EXPECT_EQ(loaded[1].field(6), "K2");
    EXPECT_EQ(loaded[1].field(17), "OK");
    EXPECT_EQ(loaded[1].field(18), "checked \"twice\"");
    EXPECT_EQ(loaded[1].field(19), "Alice");
    // A damaged line is still a row, its missing fields empty, its date unreadable.
    EXPECT_EQ(loaded[2].field(0), "garbage");
    EXPECT_EQ(loaded[2].field(5), "");
    EXPECT_EQ(loaded[2].when(), QcRecord::kUnreadableDate);
    EXPECT_TRUE(loadQcRecords(dir / "missing.txt").empty());
}

// The key is the date read as the digits yyyymmddhhmmss. For example, "1/4/2024 00:00:00" gives
// 20240401000000, single-digit day and month are allowed, and a date alone means midnight. An
// empty field gives kNoDate, which is kept apart from an impossible day, hour 24, a two-digit year
// or trailing text.
TEST(AuditTable, DateKeys) {
    const struct {
        const char* text;
        int64_t key;
    } cases[] = {
        {"31/03/2024 23:59:59", 20240331235959},
        {"1/4/2024 00:00:00", 20240401000000},
        {"05/03/2024", 20240305000000},
        {"", QcRecord::kNoDate},
        {"31/02/2024 10:00:00", QcRecord::kUnreadableDate},
        {"01/03/2024 24:00:00", QcRecord::kUnreadableDate},
        {"Date Time", QcRecord::kUnreadableDate},
        {"01/03/24 10:00:00", QcRecord::kUnreadableDate},
        {"01/03/2024 10:00:00x", QcRecord::kUnreadableDate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qcDateKey(c.text), c.key) << c.text;
}

TEST(AuditTable, BandingSwitchesAtEachCassetteAndCarriesOver) {
    const auto rows =
        records({record("01/03/2024 10:00:00", "K1"), record("01/03/2024 10:00:00", "K1"),
                 record("01/03/2024 11:00:00", "K2"), record("01/03/2024 12:00:00", "K3")});
    bool caption = false;
    // The colour flips whenever the cassette differs from the row before, and the first row starts
    // from the caption's colour. K1, K1, K2, K3 therefore gives 0, 0, 1, 0, and caption stays
    // false, like the last row's band.
    EXPECT_EQ(bandRows(rows, caption), (std::vector<uint8_t>{0, 0, 1, 0}));
    EXPECT_FALSE(caption);
    caption = true; // the last opening ended on the caption colour
    // Starting from the other colour inverts every band.
    EXPECT_EQ(bandRows(rows, caption), (std::vector<uint8_t>{1, 1, 0, 1}));
}

TEST(AuditTable, VerdictCellsAreLimeForOkAndRedOtherwise) {
    const QcRecord ok(record("01/03/2024 10:00:00", "K1", "OK"));
    const QcRecord nok(record("01/03/2024 10:00:00", "K1", "NOK"));
    const QcRecord lower(record("01/03/2024 10:00:00", "K1", "ok"));
    EXPECT_EQ(verdictColour(ok, 12), kVerdictOk);
    EXPECT_EQ(verdictColour(nok, 12), kVerdictFailed);
    // Only an exact "OK" is lime, so lowercase "ok" counts as failed.
    EXPECT_EQ(verdictColour(lower, 12), kVerdictFailed);
    EXPECT_EQ(verdictColour(ok, 9), kVerdictFailed); // "Check1" is always empty
    // Column 11 gets no verdict colour at all.
    EXPECT_FALSE(verdictColour(ok, 11));
}

TEST(AuditTable, FilterListsHoldDistinctValuesAndOneEmptyEntry) {
    const auto rows = records({record("01/03/2024 10:00:00", "K1", "OK", "B7"),
                               record("02/03/2024 10:00:00", "K2", "OK", "A12"),
                               record("03/03/2024 10:00:00", "K3", "OK", "B7")});
    // Column 3 is the lot. The values come back sorted and without duplicates, after a single
    // empty entry.
    EXPECT_EQ(filterValues(rows, 3), (std::vector<std::string>{"", "A12", "B7"}));
}

TEST(AuditTable, DateRangeKeepsItsLimitsAndEmptyDates) {
    auto rows = records({record("01/04/2024 00:00:00"), record("31/03/2024 23:59:59"), record(""),
                         record("01/03/2024 00:00:00"), record("29/02/2024 23:59:59")});
    sortByDate(rows);
    std::vector<uint8_t> bands(rows.size());
    // Both limits are inclusive: 00:00:00 on the first day and 23:59:59 on the last day are kept,
    // while 29/02 and 01/04 are dropped. An empty date is kept, and no failure is returned.
    EXPECT_FALSE(keepDateRange(rows, bands, QDate(2024, 3, 1), QDate(2024, 3, 31)));
    std::vector<std::string> kept;
    for (const auto& r : rows)
        kept.emplace_back(r.field(0));
    EXPECT_EQ(kept, (std::vector<std::string>{"", "01/03/2024 00:00:00", "31/03/2024 23:59:59"}));
}

TEST(AuditTable, AnUnreadableDateStopsTheSelectionWithItsMessage) {
    auto rows = records(
        {record("01/01/2020 10:00:00"), record("Date Time"), record("01/01/2020 11:00:00")});
    std::vector<uint8_t> bands(rows.size());
    // The rows are not sorted here, so the selection meets the rows in their given order.
    const auto failure = keepDateRange(rows, bands, QDate(2024, 3, 1), QDate(2024, 3, 31));
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "'Date Time' is not a valid date and time");
    // The row before it was removed; the rest stays.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].field(0), "Date Time");
}

TEST(AuditTable, SortByDateIsChronologicalNotDayFirst) {
    auto rows = records({record("02/03/2024 10:00:00"), record("15/01/2024 10:00:00"),
                         record("15/01/2023 10:00:00"), record("")});
    std::vector<uint8_t> bands{0, 1, 0, 1};
    // Read as text, "02/03/2024" would come before "15/01/2023", so this order proves keys are
    // compared. Each band moves with its row: empty (1), 15/01/2023 (0), 15/01/2024 (1) and
    // 02/03/2024 (0) gives 1, 0, 1, 0.
    sortByDate(rows, &bands);
    EXPECT_EQ(rows[0].field(0), "");
    EXPECT_EQ(rows[1].field(0), "15/01/2023 10:00:00");
    EXPECT_EQ(rows[3].field(0), "02/03/2024 10:00:00");
    EXPECT_EQ(bands, (std::vector<uint8_t>{1, 0, 1, 0})); // colours travel with their rows
}

TEST(QcReports, NamesDatesAndMonths) {
    // Report dates have no zero padding, while headers pad the day and month.
    EXPECT_EQ(reportDate(QDate(2024, 3, 5)), "5-3-2024");
    EXPECT_EQ(viewReportHeader(QDate(2024, 3, 5)), "QC report 05/03/2024");
    EXPECT_EQ(lotReportHeader("A12", QDate(2024, 3, 5)), "QC report for Lot: A12 - 05/03/2024");
    // The result is always the first of the previous month, even across a year boundary.
    EXPECT_EQ(previousMonthOf(QDate(2024, 1, 15)), QDate(2023, 12, 1));
    EXPECT_EQ(previousMonthOf(QDate(2024, 3, 31)), QDate(2024, 2, 1));

    TempDir dir;
    EXPECT_EQ(freeReportFile(dir.path(), "QC Report 5-3-2024", ".pdf"),
              dir / "QC Report 5-3-2024.pdf");
    test::writeFile(dir / "QC Report 5-3-2024.pdf", "x");
    test::writeFile(dir / "QC Report 5-3-2024 (2).pdf", "x");
    // The plain name and "(2)" are both taken, so the first free number is 3.
    EXPECT_EQ(freeReportFile(dir.path(), "QC Report 5-3-2024", ".pdf"),
              dir / "QC Report 5-3-2024 (3).pdf");
}

TEST(QcReports, ExpiredLotScanExaminesEveryRecordTheLastOneIncluded) {
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 0));
    const auto rows = records({record("01/03/2024 10:00:00", "K1", "OK", "A12", "17/03/2024"),
                               record("02/03/2024 10:00:00", "K2", "OK", "B7", "10/03/2024")});
    // 3 days past is within the grace of 7 days; 10 days past is not.
    EXPECT_EQ(findExpiredLot(rows, 7, now), std::optional<size_t>(1));
    EXPECT_EQ(findExpiredLot(rows, 11, now), std::nullopt);
    const auto damaged = records({record("01/03/2024 10:00:00", "K1", "OK", "A12", "")});
    // An empty expiry date throws instead of being skipped.
    EXPECT_THROW(findExpiredLot(damaged, 7, now), std::exception);
}

// Tidying merges the few appended lines into the sorted rest; the result is
// the same as sorting everything.
TEST(QcLogTidy, MergingAppendedLinesEqualsAFullSort) {
    // The fixed seed makes every round reproducible. The mix of "k1" and "K1" produces lines that
    // differ only by case.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::string> lines;
        const int n = int(random() % 40);
        for (int i = 0; i < n; ++i)
            lines.push_back(record(std::to_string(random() % 28 + 10) + "/03/2024 10:00:00",
                                   random() % 2 ? "k1" : "K1"));
        lines = tidiedQcLogLines(lines);
        // Up to 4 unsorted lines are appended after the tidied ones; these are what the merge has
        // to place.
        for (int i = 0, extra = int(random() % 5); i < extra; ++i)
            lines.push_back(record(std::to_string(random() % 28 + 10) + "/03/2024 10:00:00",
                                   random() % 2 ? "k1" : "K1"));
        if (round % 3 == 0)
            lines.push_back(viewSavedLine(qcLogTitles()));
        // The expected lines are the noDup result of all the records, with the title line put back
        // first only when one was appended.
        std::vector<std::string> expected = lines;
        std::erase_if(expected, [](const std::string& l) { return isQcLogTitleLine(l); });
        noDup(expected);
        if (round % 3 == 0)
            expected.insert(expected.begin(), viewSavedLine(qcLogTitles()));
        EXPECT_EQ(tidiedQcLogLines(lines), expected) << "round " << round;
    }
}

// The station's tidying after each QC cassette merges what was appended since
// it last tidied; other writers' changes make it tidy the whole file again.
TEST(QcLogTidy, TheStationsMergeGivesTheFullTidying) {
    TempDir dir;
    const fs::path log = dir / "log.txt";
    std::mt19937 random(11);
    // The cache lives across rounds, so each tidying can merge only what was appended since the
    // round before.
    QcLogTidyCache cache;
    std::vector<std::string> all{viewSavedLine(qcLogTitles())};
    auto someRecord = [&random] {
        return record(std::to_string(random() % 28 + 10) + "/0" + std::to_string(random() % 9 + 1) +
                          "/2024 10:00:00",
                      random() % 2 ? "k1" : "K1");
    };
    test::writeLines(log, all);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0, n = int(random() % 6); i < n; ++i) {
            const std::string line = someRecord();
            all.push_back(line);
            logLine(log, line);
        }
        if (round % 10 == 9) { // another writer rewrote the file meanwhile
            std::vector<std::string> lines = readLines(log);
            // Starting at begin() + 1 keeps the title line in place while the records behind it
            // are reversed.
            std::reverse(lines.begin() + 1, lines.end());
            test::writeLines(log, lines);
            // The reference is taken from the rewritten file, so whichever of two case-variant
            // lines comes first there is the one kept.
            all = lines; // of two lines equal but for case, the first in the file stays
        }
        // After a rewrite the cache no longer matches the file, and the result must still equal a
        // full tidying.
        tidyQcLogFile(log, cache);
        EXPECT_EQ(readLines(log), tidiedQcLogLines(all)) << "round " << round;
    }
}

} // namespace
} // namespace gelmira

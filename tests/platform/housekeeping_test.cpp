/*
 * Tests the housekeeping routines: rotating a log once it passes a byte limit into an archive
 * stamped with a given time, purging files in one folder older than a number of whole days,
 * probing whether a folder is writable, and the file-size, line-count and duplicate-removal
 * helpers. Times are passed in, so names and ages are fixed for each test.
 */
#include "platform/errors.h"
#include "platform/housekeeping.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <limits>

namespace gelmira {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

// Writes a short line, then resize_file pads with zero bytes or truncates, so the file is exactly
// size bytes long.
void makeFileOfSize(const fs::path& file, std::uintmax_t size) {
    writeFile(file, "first line\r\n");
    fs::resize_file(file, size);
}

TEST(Rotation, OnlyAboveTheLimitIntoADatedArchive) {
    TempDir dir;
    const fs::path log = dir / "log.txt";
    const QDateTime when(QDate(2026, 3, 10), QTime(14, 5, 9));
    // The archive is stem, "_", yyyyMMdd, "_", hhmmss, then the extension, in the log's folder.
    // 2026-03-10 14:05:09 gives log_20260310_140509.txt.
    EXPECT_EQ(rotationArchiveName(log, when), dir / "log_20260310_140509.txt");

    // The limit is strict: a file of exactly kLogRotationBytes is left alone, and one byte more
    // rotates it.
    makeFileOfSize(log, kLogRotationBytes);
    rotateFileIfTooBig(log, kLogRotationBytes, kLogArchiveCount, when);
    EXPECT_EQ(fileSizeBytes(log), kLogRotationBytes) << "exactly the limit stays";
    EXPECT_FALSE(fs::exists(dir / "log_20260310_140509.txt"));

    makeFileOfSize(log, kLogRotationBytes + 1);
    rotateFileIfTooBig(log, kLogRotationBytes, kLogArchiveCount, when);
    EXPECT_EQ(fileSizeBytes(log), 0) << "a fresh empty log takes its place";
    EXPECT_EQ(fileSizeBytes(dir / "log_20260310_140509.txt"), kLogRotationBytes + 1);

    // Missing files are never rotated.
    EXPECT_NO_THROW(rotateFileIfTooBig(dir / "none.txt", 0, 20, when));
}

TEST(Rotation, SecondRotationInTheSameSecondFailsAndKeepsBoth) {
    TempDir dir;
    const fs::path log = dir / "debug.txt";
    const QDateTime when(QDate(2026, 3, 10), QTime(14, 5, 9));
    makeFileOfSize(log, 20);
    // The first rotation at 14:05:09 creates debug_20260310_140509.txt. A second one at the same
    // second would need the same name, so it throws and leaves both the new log and the first
    // archive as they were.
    rotateFileIfTooBig(log, 10, 20, when);
    writeFile(log, "a second log that is also too big");
    try {
        rotateFileIfTooBig(log, 10, 20, when);
        FAIL() << "the first archive would have been replaced";
    } catch (const GelmiraError& e) {
        EXPECT_STREQ(e.what(), "Rotation impossible (fichier verrouillé ?)");
    }
    EXPECT_EQ(readFile(log), "a second log that is also too big");
    EXPECT_EQ(fileSizeBytes(dir / "debug_20260310_140509.txt"), 20);
}

TEST(Purge, DeletesFilesOlderThanWholeDaysOnly) {
    TempDir dir;
    const auto now = fs::file_time_type::clock::now();
    using namespace std::chrono;
    // Creates a one-byte file and sets its modification time that far before now.
    auto aged = [&](const std::string& name, auto age) {
        writeFile(dir / name, "x");
        fs::last_write_time(dir / name, now - age);
    };
    // Seven days and one minute is past the 7-day limit and goes; six days 23 hours is under it
    // and stays. Age is measured against the now passed in, in whole 24-hour days.
    aged("seven_days.tra", hours(24 * 7) + minutes(1));
    aged("six_days_23h.tra", hours(24 * 6 + 23));
    aged("fresh.tra", seconds(5));
    fs::create_directory(dir / "old_folder");
    writeFile(dir / "old_folder" / "inside.tra", "x");
    fs::last_write_time(dir / "old_folder" / "inside.tra", now - hours(24 * 30));
    // The folder and the file inside are both 30 days old. The purge looks only at the folder's
    // direct files, so neither is touched.
    fs::last_write_time(dir / "old_folder", now - hours(24 * 30));

    deleteFilesOlderThan(dir.path(), 7, now);
    EXPECT_FALSE(fs::exists(dir / "seven_days.tra"));
    EXPECT_TRUE(fs::exists(dir / "six_days_23h.tra"));
    EXPECT_TRUE(fs::exists(dir / "fresh.tra"));
    EXPECT_TRUE(fs::exists(dir / "old_folder" / "inside.tra")) << "no recursion, folders stay";

    // Ages beyond what the file clock can count back purge nothing, rather than
    // wrapping round to a limit in the future.
    for (int days : {100000, 999999, std::numeric_limits<int>::max()}) {
        deleteFilesOlderThan(dir.path(), days, now);
        EXPECT_TRUE(fs::exists(dir / "six_days_23h.tra")) << days << " days";
        EXPECT_TRUE(fs::exists(dir / "fresh.tra")) << days << " days";
    }

    // A missing folder and an empty path are ignored rather than thrown.
    EXPECT_NO_THROW(deleteFilesOlderThan(dir / "missing", 7, now));
    EXPECT_NO_THROW(deleteFilesOlderThan("", 7, now));
}

TEST(WritabilityProbe, LeftoverProbeFileMeansNotWritable) {
    TempDir dir;
    // The probe writes and then deletes chk.tmp, so it leaves nothing behind and can run again.
    EXPECT_TRUE(isDirectoryWriteable(dir.path()));
    EXPECT_FALSE(fs::exists(dir / "chk.tmp")) << "the probe cleans up after itself";
    EXPECT_TRUE(isDirectoryWriteable(dir.path())) << "and can be repeated";

    writeFile(dir / "chk.tmp", "");
    // When chk.tmp already exists, the probe reports the folder not writable and leaves that file
    // in place.
    EXPECT_FALSE(isDirectoryWriteable(dir.path()));
    EXPECT_TRUE(fs::exists(dir / "chk.tmp")) << "someone else's file is left alone";

    EXPECT_FALSE(isDirectoryWriteable(dir / "missing"));
    EXPECT_FALSE(isDirectoryWriteable(""));
}

TEST(SmallFileRoutines, SizeAndLineCount) {
    TempDir dir;
    // -1 stands for "not a regular file": a missing path or a folder.
    EXPECT_EQ(fileSizeBytes(dir / "missing.txt"), -1);
    EXPECT_EQ(fileSizeBytes(dir.path()), -1) << "a folder is no file";
    writeFile(dir / "three.txt", "a\r\nb\r\nc");
    EXPECT_EQ(fileSizeBytes(dir / "three.txt"), 7);
    // "a\r\nb\r\nc" is 7 bytes and 3 lines, so a last line without a line end still counts. An
    // empty file has 0 lines, and a missing one throws.
    EXPECT_EQ(getLinesCount(dir / "three.txt"), 3);
    writeFile(dir / "empty.txt", "");
    EXPECT_EQ(getLinesCount(dir / "empty.txt"), 0);
    EXPECT_THROW(getLinesCount(dir / "missing.txt"), GelmiraError);

    std::vector<std::string> list{"b", "A", "a", "B", "c"};
    // Duplicates are found ignoring case, so "b","A","a","B","c" leaves 3 entries in
    // case-insensitive order with c last. Which spelling of a duplicate survives is not fixed
    // here.
    removeDuplicates(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0] == "A" || list[0] == "a");
    EXPECT_EQ(list[2], "c");
}

} // namespace
} // namespace gelmira

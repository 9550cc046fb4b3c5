/*
 * Tests the file routines: atomic replacement through a hidden temporary file, appending log
 * lines, copying without overwriting, picking the first free numbered name, and reading a file.
 * Each is tried on an ordinary folder and, where the test helpers can set them up, on a small
 * filled-up disk or a read-only folder. Failures are caught as GelmiraError, and the test checks
 * that the message carries the file's path and the system's reason. The folder listing is then
 * compared with what is expected, so any leftover temporary or partial file shows up as an extra
 * name.
 */
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "support/fault_mounts.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>

namespace gelmira {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::HasSubstr;

// Sorted names of the folder's direct entries, so a listing can be compared with a fixed vector
// whatever order the iterator yields. Names with a leading dot are included, which is how a stray
// temporary file would appear.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the message of the GelmiraError the action throws, or "no error" when it returns
// normally. Any other exception type is not caught and fails the test. Since callers check
// substrings, a missing error fails every HasSubstr check.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const GelmiraError& e) {
        return e.what();
    }
    return "no error";
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporaryFile) {
    TempDir dir;
    writeFile(dir / "Base.txt", "old");
    writeFileAtomically(dir / "Base.txt", "new contents");
    EXPECT_EQ(readFile(dir / "Base.txt"), "new contents");
    // Only Base.txt is left: the temporary file that took the new contents has been renamed over
    // the target.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Base.txt"});
}

TEST(AtomicWrite, SymbolicLinkStaysALink) {
    TempDir dir;
    writeFile(dir / "shared" / "config.ini", "old");
    // The folder's config.ini is a link to shared/config.ini. Writing through it must update the
    // link's target and keep the link, rather than put a regular file in its place.
    fs::create_symlink(dir / "shared" / "config.ini", dir / "config.ini");
    writeFileAtomically(dir / "config.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "config.ini"));
    EXPECT_EQ(readFile(dir / "shared" / "config.ini"), "new");
}

TEST(AtomicWrite, TemporaryFilesAreHiddenFromEveryReadersPattern) {
    // The temporary file sits in the target's own folder, starts with a dot and ends in ".tmp". No
    // reader scanning for the listed patterns can then pick up a half-written file, and two calls
    // for one path get different names.
    const fs::path temp = hiddenTempFile("/x/S1.UPL");
    const std::string name = temp.filename().string();
    EXPECT_EQ(temp.parent_path(), fs::path("/x"));
    EXPECT_EQ(name.front(), '.');
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    for (const char* pattern : {"*.UPL", "*.tra", "*.jpg", "*.txt"})
        EXPECT_FALSE(matchesWildcard(name, pattern)) << pattern;
    EXPECT_NE(hiddenTempFile("/x/S1.UPL"), temp) << "two writers never share a temporary file";
}

// A disk that fills up during the write: small and large writes alike fail with
// the system's reason, and the previous file stays whole.
// A kill between writing a temporary file and renaming it leaves the file
// behind; the next process that writes into the folder removes it.
TEST(AtomicWrite, TemporaryFilesOfEndedProcessesAreRemovedOnceTheyAreAnHourOld) {
    TempDir dir;
    // A process that exits at once, waited for, gives the pid of a process known to have ended.
    // The test's own pid is the counter-case.
    QProcess ended;
    ended.start("true");
    ASSERT_TRUE(ended.waitForStarted());
    const std::string gone = std::to_string(ended.processId());
    ASSERT_TRUE(ended.waitForFinished());
    const std::string self = std::to_string(QCoreApplication::applicationPid());
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const auto recent = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    // One leftover file: its name, the modification time forced onto it, and whether it must
    // survive the next atomic write into the folder.
    struct Case {
        std::string name;
        fs::file_time_type written;
        bool stays;
    };
    // Only the first case is removed: the pattern ".<name>.<pid>_<n>.tmp", an ended pid, and over
    // an hour old. A recent file, the own pid, a running pid, a name that isn't of that shape, or
    // a pid followed by other characters all keep the file.
    const std::vector<Case> cases{
        {".log.txt." + gone + "_3.tmp", old, false},
        {".log.txt." + gone + "_4.tmp", recent, true}, // maybe another computer's, still writing
        {".log.txt." + self + "_9.tmp", old, true},    // this process's own
        {".log.txt.1_2.tmp", old, true},               // a process still running
        {".UP1.tra.record", old, true},
        {"report.tmp", old, true},
        {".notes.tmp", old, true},
        {".a.b." + gone + "x_1.tmp", old, true},
    };
    for (const Case& c : cases) {
        writeFile(dir / c.name, "left");
        fs::last_write_time(dir / c.name, c.written);
    }
    // The sweep of leftovers happens as a side effect of this write into the same folder; the
    // target is written as usual.
    writeFileAtomically(dir / "log.txt", "new");
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(dir / c.name), c.stays) << c.name;
    EXPECT_EQ(readFile(dir / "log.txt"), "new");
}

TEST(AtomicWrite, FullDiskKeepsThePreviousFileWhole) {
    TempDir dir;
    test::ScopedTmpfs disk(dir / "disk", 64 * 1024);
    GELMIRA_SKIP_UNLESS_MOUNTED(disk);
    const fs::path file = disk.path() / "log.txt";
    // 108 × 40 = 4320 bytes of 'q' are written before the disk is filled, so there is a whole
    // previous file to protect.
    const std::string previous(108 * 40, 'q');
    writeFileAtomically(file, previous);
    test::fillDisk(disk.path());

    // At 10 bytes, 5000 bytes and 1 MiB (1 << 20 = 1048576) alike, the write fails with the path
    // and "No space left on device". The old 4320 bytes stay, and only the filler file and log.txt
    // remain, so the failed temporary file is gone.
    for (size_t size : {size_t(10), size_t(5000), size_t(1 << 20)}) {
        SCOPED_TRACE(size);
        const std::string message =
            errorOf([&] { writeFileAtomically(file, std::string(size, 'n')); });
        EXPECT_THAT(message, HasSubstr(file.string()));
        EXPECT_THAT(message, HasSubstr("No space left on device"));
        EXPECT_EQ(readFile(file), previous);
        EXPECT_EQ(namesIn(disk.path()), (std::vector<std::string>{".filler", "log.txt"}));
    }
}

TEST(AtomicWrite, ReadOnlyFolderNamesFileAndReason) {
    TempDir dir;
    writeFile(dir / "ro" / "config.ini", "[Main]\r\n");
    // The folder is made read-only after config.ini is written. The failed write must name the
    // file and "Read-only file system" and leave "[Main]\r\n" untouched.
    test::ScopedReadOnly readOnly(dir / "ro");
    GELMIRA_SKIP_UNLESS_MOUNTED(readOnly);
    const fs::path file = readOnly.path() / "config.ini";
    const std::string message = errorOf([&] { writeFileAtomically(file, "other"); });
    EXPECT_THAT(message, HasSubstr(file.string()));
    EXPECT_THAT(message, HasSubstr("Read-only file system"));
    EXPECT_EQ(readFile(file), "[Main]\r\n");
}

TEST(Append, FullDiskLeavesNoHalfLine) {
    TempDir dir;
    test::ScopedTmpfs disk(dir / "disk", 64 * 1024);
    GELMIRA_SKIP_UNLESS_MOUNTED(disk);
    const fs::path log = disk.path() / "log.txt";
    logLine(log, "first line");
    const std::string before = readFile(log);
    // The file's one page still has room for a short line, not for a long one.
    test::fillDisk(disk.path());

    // A 9000-byte line does not fit. The log must read exactly as before, with not even part of
    // the line appended.
    const std::string message = errorOf([&] { logLine(log, std::string(9000, 'x')); });
    EXPECT_THAT(message, HasSubstr(log.string()));
    EXPECT_THAT(message, HasSubstr("No space left on device"));
    EXPECT_EQ(readFile(log), before);
}

TEST(Append, ReadOnlyFolderIsAnError) {
    TempDir dir;
    writeFile(dir / "ro" / "log.txt", "a\r\n");
    test::ScopedReadOnly readOnly(dir / "ro");
    GELMIRA_SKIP_UNLESS_MOUNTED(readOnly);
    const std::string message = errorOf([&] { logLine(readOnly.path() / "log.txt", "b"); });
    // The expected substring shows the message layout: the path, a colon and a space, then the
    // system's reason.
    EXPECT_THAT(message, HasSubstr("log.txt: Read-only file system"));
}

TEST(Copy, FullDiskLeavesNoPartialCopy) {
    TempDir dir;
    writeFile(dir / "S1.tra", std::string(200 * 1024, 'r'));
    test::ScopedTmpfs disk(dir / "Dest", 64 * 1024);
    GELMIRA_SKIP_UNLESS_MOUNTED(disk);
    // The 200 KiB source cannot fit the 64 KiB disk. The copy reports false instead of throwing,
    // and the destination folder ends up empty, so nothing of the partial copy is left.
    EXPECT_FALSE(copyFileNoOverwrite(dir / "S1.tra", disk.path() / "S1.tra"));
    EXPECT_TRUE(namesIn(disk.path()).empty());
}

TEST(Copy, NeverOverwritesAndKeepsTheBytes) {
    TempDir dir;
    writeFile(dir / "a.tra", "A");
    writeFile(dir / "b.tra", "B");
    // An existing destination makes the copy return false and keeps its "B". A new name returns
    // true and gets the source's bytes.
    EXPECT_FALSE(copyFileNoOverwrite(dir / "a.tra", dir / "b.tra"));
    EXPECT_EQ(readFile(dir / "b.tra"), "B");
    EXPECT_TRUE(copyFileNoOverwrite(dir / "a.tra", dir / "c.tra"));
    EXPECT_EQ(readFile(dir / "c.tra"), "A");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.tra", "b.tra", "c.tra"}));
}

TEST(FirstFreeName, TakesTheFirstGapAndStopsAtTheLastNumber) {
    TempDir dir;
    // Numbers from first to last are tried through name(n). With 1 and 2 taken, the range 1..5
    // gives S1_3.jpg. The range 1..2 has no gap, and the error names the folder and the last name
    // tried.
    auto name = [](int n) { return "S1_" + std::to_string(n) + ".jpg"; };
    writeFile(dir / "S1_1.jpg", "");
    writeFile(dir / "S1_2.jpg", "");
    EXPECT_EQ(firstFreeName(dir.path(), name, 1, 5), dir / "S1_3.jpg");
    const std::string message = errorOf([&] { firstFreeName(dir.path(), name, 1, 2); });
    EXPECT_THAT(message, HasSubstr(dir.path().string()));
    EXPECT_THAT(message, HasSubstr("S1_2.jpg"));
}

TEST(ReadFile, MissingFileNamesFileAndReason) {
    TempDir dir;
    const std::string message = errorOf([&] { readFileBytes(dir / "none.tra"); });
    // The message is the full path, a colon, then the system's reason.
    EXPECT_THAT(message, HasSubstr((dir / "none.tra").string() + ": No such file or directory"));
}

} // namespace
} // namespace gelmira

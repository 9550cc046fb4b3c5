#pragma once

// Real faults for tests: a small disk that fills up and a folder that cannot
// be written. Both need the right to mount (root, as in CI); where that is
// missing the test is skipped with the reason, never passed silently.
//
//     ScopedTmpfs disk(dir / "Dest", 64 * 1024);
//     GELMIRA_SKIP_UNLESS_MOUNTED(disk);

#include <cstdint>
#include <filesystem>
#include <string>

namespace gelmira::test {

namespace fs = std::filesystem;

// Mounts a fresh tmpfs of `bytes` (rounded up to whole pages) on `dir`,
// creating the folder when missing; unmounted again on destruction.
class ScopedTmpfs {
public:
    ScopedTmpfs(const fs::path& dir, std::uint64_t bytes);
    ~ScopedTmpfs();
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
    bool mounted_ = false;
    std::string whyNot_;
};

// Makes `dir` read-only in place: binds it onto itself and remounts the bind
// read-only. What is in it stays readable; unmounted again on destruction.
class ScopedReadOnly {
public:
    explicit ScopedReadOnly(const fs::path& dir);
    ~ScopedReadOnly();
    ScopedReadOnly(const ScopedReadOnly&) = delete;
    ScopedReadOnly& operator=(const ScopedReadOnly&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
    bool mounted_ = false;
    std::string whyNot_;
};

// Free bytes left for files on the file system holding `dir`.
std::uint64_t freeBytes(const fs::path& dir);

// Fills the file system holding `dir` with a filler file (".filler" in `dir`)
// until less than `leaveFree` plus one 4 KiB block stays free (a tmpfs counts
// whole pages, so `leaveFree` 0 leaves nothing). Returns the filler's path, so a
// test can delete it to give the space back.
fs::path fillDisk(const fs::path& dir, std::uint64_t leaveFree = 0);

} // namespace gelmira::test

// Skips the running test, with the reason, when the mount did not happen.
#define GELMIRA_SKIP_UNLESS_MOUNTED(mount)                                                         \
    do {                                                                                           \
        if (!(mount).mounted())                                                                    \
            GTEST_SKIP() << "cannot mount on " << (mount).path() << ": " << (mount).whyNot();      \
    } while (0)

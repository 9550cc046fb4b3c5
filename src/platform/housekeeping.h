#pragma once

#include <QDateTime>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gelmira {

// The logs the tick keeps under 5 MiB, relative to the program's folder, in the
// order it rotates them.
inline constexpr std::int64_t kLogRotationBytes = 5 * 1024 * 1024;
inline constexpr int kLogArchiveCount = 20;
inline const char* const kRotatedLogs[] = {"debug.txt",         "log.txt",
                                           "QC/QC_NOK_log.txt", "log/log_orange.txt",
                                           "log/color_log.txt", "log/log.txt"};

// The archive a log moves to when rotated at `when`: beside it, its name without
// extension, "_", "yyyymmdd_hhnnss" and its extension (log/log.txt ->
// log/log_20260310_140509.txt).
std::filesystem::path rotationArchiveName(const std::filesystem::path& file, const QDateTime& when);

// When `file` is larger than `maxBytes`, renames it to its dated archive and
// leaves a new empty file in its place. Throws GelmiraError "Rotation impossible
// (fichier verrouillé ?)" when the rename fails (an archive of that name already
// exists, the file is locked); the log is then left as it was. Archives are never
// removed: `keepArchives` is accepted for the callers' sake.
void rotateFileIfTooBig(const std::filesystem::path& file, std::int64_t maxBytes, int keepArchives,
                        const QDateTime& now = QDateTime::currentDateTime());

// Deletes the files (not folders, no recursion) of `dir` last written more than
// `days` whole days of 24 hours before `now`. Files that cannot be deleted and a
// missing folder are ignored; so is every file for which `keep` answers true.
void deleteFilesOlderThan(
    const std::filesystem::path& dir, int days,
    std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now(),
    const std::function<bool(const std::filesystem::path&)>& keep = {});

// Size of the file in bytes, -1 when there is no such file.
std::int64_t fileSizeBytes(const std::filesystem::path& file);

// True when a new file can be created in `dir`: creates "chk.tmp" exclusively and
// deletes it again. A leftover "chk.tmp" therefore makes the folder count as not
// writable.
bool isDirectoryWriteable(const std::filesystem::path& dir);

// Number of lines of a text file (a last line without an ending counts).
// Throws GelmiraError naming the file when it cannot be read.
int getLinesCount(const std::filesystem::path& file);

// Sorts without regard to case and drops repeats, in place (as noDup).
void removeDuplicates(std::vector<std::string>& list);

} // namespace gelmira

/*
 * Keeps the program's files in bounds. rotateFileIfTooBig moves an oversized log aside under the
 * dated name from rotationArchiveName and starts the log afresh, and deleteFilesOlderThan clears
 * files past an age. The rest are small helpers over the shared file functions.
 */
#include "platform/housekeeping.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/string_list.h"

#include <chrono>
#include <system_error>

namespace gelmira {

namespace fs = std::filesystem;

fs::path rotationArchiveName(const fs::path& file, const QDateTime& when) {
    // At 14:05:09 the name ends in "_140509". replace_filename keeps the file's folder, and a name
    // without an extension gets the stamp at its end.
    std::string stamp = when.toString(QStringLiteral("yyyyMMdd_HHmmss")).toStdString();
    fs::path archive = file;
    archive.replace_filename(file.stem().string() + "_" + stamp + file.extension().string());
    return archive;
}

void rotateFileIfTooBig(const fs::path& file, std::int64_t maxBytes, int /*keepArchives*/,
                        const QDateTime& now) {
    // A missing file measures -1, so it is never rotated.
    if (fileSizeBytes(file) <= maxBytes)
        return;
    const fs::path archive = rotationArchiveName(file, now);
    // A rename never replaces an earlier archive: two rotations within the same
    // second fail rather than lose the first archive.
    std::error_code ec;
    if (fs::exists(archive, ec) || ec)
        throw GelmiraError("Rotation impossible (fichier verrouillé ?)");
    fs::rename(file, archive, ec);
    if (ec)
        throw GelmiraError("Rotation impossible (fichier verrouillé ?)");
    // A fresh empty file takes the log's name, so the next append finds it.
    createFileIfMissing(file);
}

void deleteFilesOlderThan(const fs::path& dir, int days, fs::file_time_type now,
                          const std::function<bool(const fs::path&)>& keep) {
    if (dir.empty())
        return;
    // An age the file clock cannot reach back to (keepimagedays=999999 as "keep
    // for ever") finds nothing old enough; the limit must not wrap around and
    // take every file.
    using std::chrono::hours;
    using Duration = fs::file_time_type::duration;
    // With days = 999999, ageHours is 23,999,976. It is checked against the duration's range and
    // against the hours from the clock's earliest time up to now before anything is subtracted.
    const long long ageHours = 24LL * days;
    const long long nowHours = std::chrono::floor<hours>(now.time_since_epoch()).count();
    const long long minHours =
        std::chrono::ceil<hours>(fs::file_time_type::min().time_since_epoch()).count();
    const long long maxHours = std::chrono::floor<hours>(Duration::max()).count();
    if (ageHours > maxHours || ageHours > nowHours - minHours)
        return;
    const auto limit = now - hours(ageHours);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return;
    // Deletion waits until the listing ends, so removing files does not disturb the directory
    // iteration.
    std::vector<fs::path> old;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code entryError;
        // An entry whose kind or write time cannot be read is left alone.
        if (it->is_directory(entryError) || entryError)
            continue;
        auto written = fs::last_write_time(it->path(), entryError);
        if (!entryError && written < limit && !(keep && keep(it->path())))
            old.push_back(it->path());
    }
    for (const auto& file : old)
        removeFileQuietly(file);
}

std::int64_t fileSizeBytes(const fs::path& file) {
    std::error_code ec;
    // A folder and a missing file both give -1.
    if (!fs::is_regular_file(file, ec))
        return -1;
    auto size = fs::file_size(file, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

bool isDirectoryWriteable(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec))
        return false;
    const fs::path probe = dir / "chk.tmp";
    if (!createFileIfMissing(probe))
        return false;
    removeFileQuietly(probe);
    return true;
}

int getLinesCount(const fs::path& file) {
    return static_cast<int>(readLines(file).size());
}

void removeDuplicates(std::vector<std::string>& list) {
    noDup(list);
}

} // namespace gelmira

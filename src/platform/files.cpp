/*
 * File helpers for the whole program: read a file and cut it into lines, write files so that they
 * appear whole, append with a roll-back on failure, and list or find files by wildcard without
 * regard to letter case. Every new file is written first to a hidden temporary file beside its
 * target. That file is then renamed over the target, or given a name that must still be free.
 * Processes that end early leave such temporary files behind, and the first write into a folder
 * sweeps them away. A mutex-guarded set of swept folders and an atomic counter for unique names
 * are shared by all callers in the process.
 */
#include "platform/files.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gelmira {

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

std::string fileError(std::string_view what, const fs::path& file, int error) {
    return std::string(what) + " " + file.string() + ": " + systemReason(error);
}

// Returns errno, or EIO when the stream left errno at 0, so a failure is never reported as 0. When
// tellg gives no positive size, as for an empty or unseekable file, everything is read through the
// iterator instead.
int readFileBytes(const fs::path& file, std::string& bytes) {
    bytes.clear();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return errno != 0 ? errno : EIO;
    // One read of the whole size, then whatever a file still growing added.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0 && in) {
        bytes.resize(size_t(size));
        in.read(bytes.data(), size);
        // A file that shrank since tellg reads short, and the string is cut to what actually
        // arrived.
        bytes.resize(size_t(in.gcount()));
        if (in.eof() && !in.bad())
            in.clear();
    } else {
        in.clear();
    }
    if (!in.bad())
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return errno != 0 ? errno : EIO;
    return 0;
}

std::string readFileBytes(const fs::path& file) {
    std::string bytes;
    if (const int error = readFileBytes(file, bytes))
        throw GelmiraError(fileError("Cannot read file", file, error));
    return bytes;
}

// Each view points into `bytes`, so the caller keeps that buffer alive as long as the views.
// Example: "a\r\nb\rc\n\nd" gives "a", "b", "c", "" and "d". Empty input gives no lines.
std::vector<std::string_view> splitLineViews(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    std::vector<std::string_view> lines;
    const char* const end = bytes.data() + bytes.size();
    const char* start = bytes.data();
    // memchr finds the line ends of a big file many times faster than a loop
    // over its bytes.
    while (start < end) {
        const auto lf = static_cast<const char*>(std::memchr(start, '\n', size_t(end - start)));
        const char* stop = lf ? lf : end;
        // The CR search stops at the next LF, so a CR earlier in the line ends the line there, and
        // a CR directly before the LF makes one CR LF ending.
        const auto cr = static_cast<const char*>(std::memchr(start, '\r', size_t(stop - start)));
        if (cr)
            stop = cr;
        else if (!lf)
            break;
        lines.emplace_back(start, size_t(stop - start));
        start = stop + 1;
        if (cr && start < end && *start == '\n')
            ++start;
    }
    if (start < end)
        lines.emplace_back(start, size_t(end - start));
    return lines;
}

std::vector<std::string> splitLines(std::string_view bytes) {
    const std::vector<std::string_view> views = splitLineViews(bytes);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::string> readLines(const fs::path& file) {
    return splitLines(readFileBytes(file));
}

// The last line also gets CR LF, and an empty list gives an empty string.
std::string joinLinesCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

namespace {

// The process that made a hidden temporary file, read from its name
// ".<name>.<pid>_<n>.tmp"; 0 for any other name.
long long temporaryFileOwner(const std::string& name) {
    // Example: ".a.tra.1234_5.tmp" has the stem ".a.tra.1234_5". Its last dot leads to "1234_5",
    // which gives owner 1234. A dot at position 0 means there is no base name, as in ".1_2.tmp",
    // and gives 0.
    const std::string suffix = ".tmp";
    if (name.size() < 8 || name[0] != '.' || !name.ends_with(suffix))
        return 0;
    const std::string_view stem(name.data(), name.size() - suffix.size());
    const size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return 0;
    const std::string_view unique = stem.substr(dot + 1);
    const size_t underscore = unique.find('_');
    const auto digits = [](std::string_view text) {
        // Fewer than 19 digits keeps std::stoll inside the range of long long.
        return !text.empty() && text.size() < 19 &&
               std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (underscore == std::string_view::npos || !digits(unique.substr(0, underscore)) ||
        !digits(unique.substr(underscore + 1)))
        return 0;
    return std::stoll(std::string(unique.substr(0, underscore)));
}

// A process that exists but cannot be opened or signalled counts as running. ERROR_ACCESS_DENIED
// on Windows and EPERM on POSIX both mean the process is there but belongs to someone else.
bool processRunning(long long pid) {
#ifdef _WIN32
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// A temporary file whose process ended before renaming it (a kill, a power
// cut) is removed the first time this process writes into its folder, so none
// pile up over years of service. An hour of age keeps the file of a writer on
// another computer sharing the folder, whose process is not seen here.
void removeStaleTemporaryFiles(const fs::path& folder) {
    // The set makes the sweep run once per folder for each process, and the mutex guards it when
    // callers run at the same time.
    static std::mutex lock;
    static std::set<fs::path> swept;
    {
        const std::scoped_lock hold(lock);
        if (!swept.insert(folder).second)
            return;
    }
    // This process's own temporary files are never swept, since they may be in the middle of a
    // write.
    const long long self = QCoreApplication::applicationPid();
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long long owner = temporaryFileOwner(it->path().filename().string());
        std::error_code statError;
        if (owner > 0 && owner != self && it->is_regular_file(statError) &&
            it->last_write_time(statError) < anHourAgo && !statError && !processRunning(owner))
            stale.push_back(it->path());
    }
    // Files are removed only after the walk ends, so the folder is not changed while it is being
    // listed. A file that cannot be removed is left without any report.
    for (const fs::path& file : stale)
        fs::remove(file, ec);
}

} // namespace

// Example: for "/d/a.tra" in process 42 with counter 3, this gives "/d/.a.tra.42_3.tmp", which
// temporaryFileOwner reads back as 42. The process id and counter keep names apart across
// processes and across calls.
fs::path hiddenTempFile(const fs::path& file) {
    removeStaleTemporaryFiles(file.parent_path());
    static std::atomic<unsigned> counter{0};
    const std::string unique =
        std::to_string(QCoreApplication::applicationPid()) + "_" + std::to_string(++counter);
    return file.parent_path() / ("." + file.filename().string() + "." + unique + ".tmp");
}

#ifndef _WIN32

namespace {

// Writes every byte, going on after a short write, so that a full disk shows
// as an error number and not as a shorter file.
int writeAll(int fd, std::string_view bytes) {
    // A write cut short by a signal (EINTR) is tried again, and a partial write goes on with the
    // bytes still left.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes.remove_prefix(size_t(written));
    }
    return 0;
}

// The folder's entry for a renamed file reaches the disk only with the folder.
void syncFolder(const fs::path& dir) {
    // An empty parent path means the current folder. Failures are ignored, since the data itself
    // is already synced.
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// New files get the permissions the process's umask leaves of 0666, as every
// program's files do: a program folder shared by a group (umask 002) stays
// writable for the group, also across atomic rewrites.
constexpr mode_t kNewFileMode = 0666;

fs::path writeHiddenTempFile(const fs::path& file, std::string_view bytes) {
    const fs::path temp = hiddenTempFile(file);
    // O_EXCL fails rather than reuse a file that already has this name.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        throw GelmiraError(fileError("Cannot write file", file, errno));
    int error = writeAll(fd, bytes);
    // The data reaches the disk before any rename, so a crash never leaves a renamed but empty
    // file. On any error the temporary file is deleted, and the error names the target file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw GelmiraError(fileError("Cannot write file", file, error));
    }
    return temp;
}

void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    // A file that is a symbolic link is replaced where the link points, so the link stays.
    fs::path target = file;
    std::error_code ec;
    // When the link cannot be resolved, the link itself is replaced by a regular file.
    if (fs::is_symlink(file, ec))
        if (fs::path resolved = fs::weakly_canonical(file, ec); !ec)
            target = resolved;
    const fs::path temp = writeHiddenTempFile(target, bytes);
    // rename replaces the target in one step, because the temporary file sits in the same folder
    // as its target.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw GelmiraError(fileError("Cannot write file", file, error));
    }
    syncFolder(target.parent_path());
}

bool claimFreeName(const fs::path& temp, const fs::path& target) {
    // One step where the file system offers it: the rename fails when the name is taken.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolder(target.parent_path());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Else a hard link, which also never replaces a file.
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        syncFolder(target.parent_path());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // A share with neither: the name is checked just before the rename. The
    // file still appears whole, never written in place.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return false;
    if (::rename(temp.c_str(), target.c_str()) != 0)
        throw GelmiraError(fileError("Cannot write file", target, errno));
    syncFolder(target.parent_path());
    return true;
}

void appendToFile(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        throw GelmiraError(fileError("Cannot write file", file, errno));
    // Example: a file of 100 bytes whose 40-byte append fails after 25 bytes is cut back to 100
    // bytes. A failed close after a good write still throws, even though the bytes stay.
    const off_t before = ::lseek(fd, 0, SEEK_END);
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error != 0 && before >= 0)
        (void)::ftruncate(fd, before); // no half line stays behind
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw GelmiraError(fileError("Cannot write file", file, error));
}

#else

namespace {

[[noreturn]] void throwWriteError(const fs::path& file, const QFileDevice& device) {
    throw GelmiraError("Cannot write file " + file.string() + ": " +
                       device.errorString().toStdString());
}

} // namespace

fs::path writeHiddenTempFile(const fs::path& file, std::string_view bytes) {
    const fs::path temp = hiddenTempFile(file);
    QFile out(toQString(temp));
    // NewOnly fails when the name exists, and _commit pushes the file's data to the disk before it
    // is renamed.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        throwWriteError(file, out);
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.flush() ||
        ::_commit(out.handle()) != 0) {
        out.remove();
        throwWriteError(file, out);
    }
    return temp;
}

void writeFileAtomically(const fs::path& file, std::string_view bytes) {
    const fs::path temp = writeHiddenTempFile(file, bytes);
    std::error_code ec;
    // Here the target itself is replaced, even when it is a link, and the folder is not synced.
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        throw GelmiraError("Cannot write file " + file.string() + ": " + ec.message());
    }
}

// Any other failed rename, where the name is still free, throws without a system reason.
bool claimFreeName(const fs::path& temp, const fs::path& target) {
    // MoveFile, under the rename, never replaces an existing file.
    if (QFile::rename(toQString(temp), toQString(target)))
        return true;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target, ec)))
        return false;
    throw GelmiraError("Cannot write file " + target.string());
}

void appendToFile(const fs::path& file, std::string_view bytes) {
    QFile out(toQString(file));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        throwWriteError(file, out);
    const qint64 before = out.size();
    // The file is cut back to its size before the write, and nothing here syncs it to the disk.
    if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !out.flush()) {
        out.resize(before);
        throwWriteError(file, out);
    }
}

#endif

// The bounds are inclusive: nameFor(n) = "R" + n with R1 and R2 taken and a range of 1 to 3 gives
// R3. symlink_status makes a dangling link count as taken. When first > last, it throws at once.
fs::path firstFreeName(const fs::path& folder, const std::function<std::string(int)>& nameFor,
                       int first, int last) {
    for (int number = first; number <= last; ++number) {
        const fs::path candidate = folder / nameFor(number);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate;
    }
    throw GelmiraError("No free file name left in folder " + folder.string() + ": " +
                       nameFor(last) + " is taken");
}

// Matches with backtracking to the last star: on a mismatch, that star takes one more character of
// the name. Example: "abc.TRA" against "*.tra" fails at 'a', 'b' and 'c', then matches ".TRA"
// case-insensitively. Leftover stars at the end match nothing, and an empty pattern matches only
// an empty name.
bool matchesWildcard(std::string_view name, std::string_view pattern) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Listed with the file system's own names (bytes on Linux), so that a name that
// is not UTF-8 is still found and opened.
std::vector<fs::path> listFiles(const fs::path& dir, std::string_view pattern) {
    std::vector<fs::path> files;
    if (dir.empty())
        return files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return files;
    // An error while moving to the next entry ends the listing, which returns what was found so
    // far. An error on a single entry only skips it.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        std::error_code entryError;
        // exists() follows links, so a broken link is not listed.
        if (!it->exists(entryError) || it->is_directory(entryError) || entryError)
            continue;
        try {
            if (matchesWildcard(it->path().filename().string(), pattern))
                files.push_back(it->path());
        } catch (const std::exception&) {
            // A name this platform's narrow text cannot hold is no result file.
        }
    }
    // Names equal but for letter case fall back to byte order, so "A.tra" and "a.tra" always come
    // out in the same order.
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string x = a.filename().string(), y = b.filename().string();
        const int order = compareNoCase(x, y);
        return order != 0 ? order < 0 : x < y;
    });
    return files;
}

fs::path findFileIgnoringCase(const fs::path& dir, std::string_view name) {
    if (dir.empty() || name.empty())
        return {};
    const fs::path exact = dir / std::string(name);
    if (fileExists(exact))
        return exact;
    std::error_code ec;
    // The exact name is tried first without listing the folder. Otherwise the first name equal but
    // for case is returned, in the folder's listing order.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (compareNoCase(it->path().filename().string(), name) == 0 && fileExists(it->path()))
            return it->path();
    }
    return {};
}

bool fileExists(const fs::path& file) {
    std::error_code ec;
    // Links are followed, so a broken link gives false. Any error also gives false.
    return fs::exists(file, ec) && !fs::is_directory(file, ec);
}

bool copyFileNoOverwrite(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // A taken name is found before the source is read. claimFreeName still has the final word when
    // another writer takes the name in between.
    if (fs::exists(fs::symlink_status(to, ec)))
        return false;
    try {
        const std::string bytes = readFileBytes(from);
        const fs::path temp = writeHiddenTempFile(to, bytes);
        const bool claimed = claimFreeName(temp, to);
        removeFileQuietly(temp);
        return claimed;
    } catch (const GelmiraError&) {
        return false;
    }
}

fs::path writeNewFile(const fs::path& folder, const std::function<std::string(int)>& nameFor,
                      int first, int last, std::string_view bytes) {
    // The bytes are written once, to a temporary file named after the first name. That file is
    // then offered to each name in turn, so many taken names do not mean many writes.
    const fs::path temp = writeHiddenTempFile(folder / nameFor(first), bytes);
    try {
        for (int number = first; number <= last; ++number) {
            const fs::path target = folder / nameFor(number);
            if (claimFreeName(temp, target)) {
                removeFileQuietly(temp);
                return target;
            }
        }
    } catch (...) {
        removeFileQuietly(temp);
        throw;
    }
    removeFileQuietly(temp);
    throw GelmiraError("No free file name left in folder " + folder.string() + ": " +
                       nameFor(last) + " is taken");
}

bool createFileIfMissing(const fs::path& file) {
#ifdef _WIN32
    QFile f(toQString(file));
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
#else
    // O_EXCL makes the check and the creation one step, and the file is closed at once, empty.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#endif
}

void checkWritableFolder(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw GelmiraError("Cannot write to folder " + folder.string() +
                           ": the folder does not exist");
    try {
        // The probe is an empty hidden temporary file and is removed at once; it also sweeps the
        // folder's stale temporary files. Example: "Cannot write file /x/probe: Permission denied"
        // becomes "Cannot write to folder /x: Permission denied".
        removeFileQuietly(writeHiddenTempFile(folder / "probe", ""));
    } catch (const GelmiraError& e) {
        const std::string text = e.what();
        const size_t reason = text.rfind(": ");
        throw GelmiraError("Cannot write to folder " + folder.string() +
                           (reason == std::string::npos ? "" : text.substr(reason)));
    }
}

void removeFile(const fs::path& file) {
    std::error_code ec;
    // fs::remove gives false without an error code for a missing file, and that is not an error
    // here.
    if (!fs::remove(file, ec) && ec)
        throw GelmiraError("Cannot delete file " + file.string() + ": " + ec.message());
}

bool removeFileQuietly(const fs::path& file) {
    std::error_code ec;
    // True only when a file was actually removed.
    return fs::remove(file, ec);
}

} // namespace gelmira

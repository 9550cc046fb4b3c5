/*
 * Moves result files from an instrument's source folder into a working folder per pass, hands each
 * working copy to handleResultFile, and moves corrupt copies, and copies whose data fail
 * repeatedly, into Failed/. A file is taken only after look() finds its size and write time
 * unchanged for kSettleTime and sees the terminator, or after kUnterminatedSettleTime without it.
 * look() compares against seen_, carried over from the last tick, and seenThisTick_, built in this
 * one. takeFile writes the kept copy, the original, the record and the working copy before
 * deleting the source. removeLeftovers and removeWorkingCopy undo half-done steps, with the record
 * always removed last. Problems are collected as messages, and the run goes on.
 */
#include "app/intake.h"

#include "app/folder_lamps.h"
#include "app/result_handling.h"
#include "app/result_queue.h"
#include "app/result_record.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/folder_reach.h"
#include "platform/kept_copy.h"
#include "platform/log_file.h"
#include "platform/string_list.h"
#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Returns -1 for lines the check skips: shorter than two characters, a second character that is
// not '|', or a letter not listed. Example: 'L|' needs 2, so 'L|1|N' passes and 'L|1' fails.
int requiredSeparators(std::string_view line) {
    if (line.size() < 2 || line[1] != '|')
        return -1;
    switch (line[0]) {
    case 'H':
        return 13;
    case 'P':
        return 34;
    case 'O':
        return 30;
    case 'R':
        return 13;
    case 'M':
        return 5;
    case 'L':
        return 2;
    default:
        return -1;
    }
}

// Field 4, component 2 of an M record.
bool hasValidWellNumber(std::string_view line) {
    // Skips three '|' so start is just after the third, the fourth field when the record letter
    // counts as the first. Example: 'M|1|x|A^3^z|…' gives field 'A^3^z' and component '3', which
    // is valid.
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        start = line.find('|', start);
        if (start == std::string_view::npos)
            return false;
        ++start;
    }
    // When no '|' follows, the length is huge and substr keeps the rest of the line.
    std::string_view field = line.substr(start, line.find('|', start) - start);
    size_t caret = field.find('^');
    if (caret == std::string_view::npos)
        return false;
    std::string_view well = field.substr(caret + 1);
    // The component ends at the next '^' or at the end of the field.
    well = well.substr(0, well.find('^'));
    try {
        // A component that is not a number throws ConversionError and counts as invalid.
        int number = toInt(well);
        return number >= 1 && number <= 6;
    } catch (const ConversionError&) {
        return false;
    }
}

} // namespace

bool recordCheckPasses(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        int required = requiredSeparators(line);
        // Unknown lines never fail the check, so a file of only unknown lines passes.
        if (required < 0)
            continue;
        if (occurrencesOfChar(line, '|') != required)
            return false;
        // line[0] is readable here because a non-negative count implies at least two characters.
        if (line[0] == 'M' && !hasValidWellNumber(line))
            return false;
    }
    return true;
}

namespace {

// The plain files of the folder that may be result files: a name that begins
// with the prefix and ends with the extension. Links, folders, pipes and
// devices are never taken, and a link is never followed.
std::vector<fs::path> resultFilesIn(const fs::path& folder, const Settings& s) {
    std::vector<fs::path> files;
    if (s.Prefix.empty())
        return files; // an empty prefix matches nothing
    for (const fs::path& file : listFiles(folder, "*." + s.Extension)) {
        std::error_code ec;
        // symlink_status looks at the entry itself, so a link to a plain file is skipped, and so
        // is any status error.
        if (!fs::is_regular_file(fs::symlink_status(file, ec)) || ec)
            continue;
        if (startsWith(file.filename().string(), s.Prefix))
            files.push_back(file);
    }
    return files;
}

// Reads a result file without following a link that replaced it meanwhile.
std::string readPlainFile(const fs::path& file) {
#ifndef _WIN32
    // O_NOFOLLOW fails on a link, and O_NONBLOCK keeps a FIFO from blocking the open; fstat then
    // rejects anything that is not a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw GelmiraError("Cannot open file " + file.string() + ": " + std::strerror(errno));
    struct stat info {};
    std::string bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw GelmiraError("Cannot open file " + file.string() + ": not a plain file");
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The reason is saved before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw GelmiraError("Cannot read file " + file.string() + ": " + reason);
        }
        if (got == 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    ::close(fd);
    return bytes;
#else
    // On Windows the file is read with the ordinary helper.
    return readFileBytes(file);
#endif
}

// The instrument ends a complete file with the "L|" terminator.
bool endsWithTerminator(const fs::path& file) {
    // A read error counts as unterminated, so the file waits for the 60-second rule.
    try {
        const auto lines = splitLines(readPlainFile(file));
        // Trailing empty lines are skipped; the last non-empty line decides.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (!it->empty())
                return startsWith(*it, "L|");
    } catch (const GelmiraError&) {
    }
    return false;
}

void removeWorkingCopy(const fs::path& copy) {
    // The original goes first and the working copy next.
    removeFileQuietly(originalFileOf(copy));
    removeFileQuietly(copy);
    // The record goes last: while it is there, the copy's outputs are known.
    removeFileQuietly(recordFileOf(copy));
}

// Records and originals left without their working copy by a kill while a file
// was being taken; the file is still in its folder and is taken again.
void removeLeftovers(const fs::path& work) {
    // Removes hidden '.<copy>.record' and '.<copy>.original' files whose '<copy>' is absent.
    // Example: '.r1.txt.record' with no 'r1.txt' in the folder is removed.
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        for (const std::string suffix : {".record", ".original"}) {
            // The length test requires at least one name character between the dot and the suffix,
            // so '.record' alone is kept.
            if (name.size() > suffix.size() + 1 && name[0] == '.' &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                const std::string copyName = name.substr(1, name.size() - 1 - suffix.size());
                if (!fileExists(work / copyName))
                    leftovers.push_back(it->path());
            }
        }
    }
    // Removal waits until the iteration ends, so the folder does not change under the iterator.
    for (const fs::path& file : leftovers)
        removeFileQuietly(file);
}

std::string describe(const std::exception& e) {
    return e.what();
}

} // namespace

// Without injected functions, the system clock and a real sleep are used.
Intake::Intake(Clock now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {
    if (!now_)
        now_ = [] { return std::chrono::system_clock::now(); };
    if (!sleep_)
        sleep_ = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

std::vector<std::string> Intake::run(StationState& state) {
    std::vector<std::string> problems;
    waitedThisTick_ = false;
    seenThisTick_.clear();
    Settings& s = state.settings;
    // With instrnumber above 0, each pass writes its folders into the live settings, so the code
    // it calls sees that instrument's folders; after the loop they keep the last pass's values.
    const bool several = s.instrnumber > 0;
    for (const IntakePass& pass : intakePasses(s)) {
        if (several) {
            s.Source = pass.Source;
            s.Images_Source = pass.Images_Source;
            if (state.observer)
                state.observer->instrumentLabelChanged("Vision " + std::to_string(pass.number),
                                                       true);
            // The lamps are refreshed for this instrument before its files are taken.
            updateFolderLamps(state);
        }
        runPass(state, pass.number, problems);
        if (state.stop.requested())
            break;
    }
    if (several && state.observer)
        state.observer->instrumentLabelChanged("", false);
    // Files no longer there are forgotten.
    seen_ = std::move(seenThisTick_);
    seenThisTick_.clear();
    return problems;
}

void Intake::runPass(StationState& state, int pass, std::vector<std::string>& problems) {
    const fs::path work = workFolder(state.settings, pass);
    // Runs on every pass before taking, so a file cut short by a kill is taken again cleanly.
    removeLeftovers(work);
    // An instrument without a configured folder has nothing to take, but its
    // working copies are still handled.
    if (!state.settings.Source.empty())
        takeCompleteFiles(state, pass, problems);
    std::vector<fs::path> copies;
    std::error_code ec;
    for (fs::directory_iterator it(work, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        // Hidden files (records and originals) and anything that is not a regular file are
        // skipped.
        if (!name.empty() && name[0] != '.' &&
            fs::is_regular_file(fs::symlink_status(it->path(), statError)))
            copies.push_back(it->path());
    }
    // Sorted by path, so copies are handled in name order.
    std::sort(copies.begin(), copies.end());
    for (const fs::path& copy : copies) {
        if (state.stop.requested())
            return;
        handleWorkingCopy(state, copy, problems);
    }
}

// Fresh means new or changed (its since time restarts) or unchanged for under kSettleTime.
// Complete means unchanged for at least kSettleTime and terminated, or for kUnterminatedSettleTime
// regardless. Settling means a failed stat, or unchanged and unterminated. Example: seen at t=0,
// same at t=1.2 s, ending 'L|' → Complete.
Intake::Look Intake::look(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec)
        return Look::Settling;
    const auto written = fs::last_write_time(file, ec);
    if (ec)
        return Look::Settling;
    const TimePoint now = now_();
    const Seen* before = nullptr;
    // This tick's entry comes first, so the look after the sleep compares with the first look of
    // this tick.
    if (auto it = seenThisTick_.find(file); it != seenThisTick_.end())
        before = &it->second;
    else if (auto old = seen_.find(file); old != seen_.end())
        before = &old->second;
    if (!before || before->size != size || before->written != written) {
        seenThisTick_[file] = Seen{size, written, now};
        return Look::Fresh;
    }
    const Seen seen = *before;
    // The entry is carried into this tick with its first since time, so the time unchanged keeps
    // adding up across ticks.
    seenThisTick_[file] = seen;
    const auto still = now - seen.since;
    if (still < kSettleTime)
        return Look::Fresh;
    if (endsWithTerminator(file) || still >= kUnterminatedSettleTime)
        return Look::Complete;
    return Look::Settling;
}

void Intake::takeCompleteFiles(StationState& state, int pass, std::vector<std::string>& problems) {
    const Settings& s = state.settings;
    // A folder out of reach shows on its lamp; nothing is taken from it.
    if (!folderReachable(s, s.Source))
        return;
    std::vector<fs::path> complete, fresh;
    for (const fs::path& file : resultFilesIn(s.folder(s.Source), s)) {
        switch (look(file)) {
        case Look::Complete:
            complete.push_back(file);
            break;
        case Look::Fresh:
            fresh.push_back(file);
            break;
        case Look::Settling:
            break;
        }
    }
    // Files not yet seen standing still are looked at once more a second
    // later, once per tick.
    if (!fresh.empty() && !waitedThisTick_) {
        // waitedThisTick_ is shared by all passes, so one tick sleeps at most once in total.
        waitedThisTick_ = true;
        sleep_(std::chrono::duration_cast<std::chrono::milliseconds>(kSettleTime));
        // Files still Fresh or Settling after the second look are judged again next tick.
        for (const fs::path& file : fresh)
            if (look(file) == Look::Complete)
                complete.push_back(file);
    }
    std::sort(complete.begin(), complete.end());
    const fs::path work = workFolder(s, pass);
    for (const fs::path& file : complete) {
        // Asked to stop: what is not taken yet stays where it is.
        if (state.stop.requested())
            return;
        try {
            // One file's failure is collected as a message, and the remaining files are still
            // taken.
            takeFile(state, file, work);
        } catch (const std::exception& e) {
            problems.push_back(describe(e));
        }
    }
}

void Intake::takeFile(StationState& state, const fs::path& file, const fs::path& work) {
    const Settings& s = state.settings;
    const std::string name = file.filename().string();
    const fs::path copy = work / name;
    // Read once; the same bytes become the kept copy, the original and the working copy.
    const std::string bytes = readPlainFile(file);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(copy, ec))) {
        // Taken before a kill cut the intake short: its working copy is there.
        const fs::path original = originalFileOf(copy);
        // An identical original shows this file was already taken, so only its source is removed.
        if (fileExists(original) && readFileBytes(original) == bytes)
            removeFileQuietly(file);
        // Otherwise a new file of that name waits until the first is handled.
        return;
    }

    // The untouched copy goes into Dest before anything else happens to the
    // file; when it cannot be made, the file stays where it is for the next tick.
    const fs::path dest = s.destFolder();
    fs::create_directories(dest, ec);
    try {
        keepCopy(dest, name, bytes);
    } catch (const GelmiraError& e) {
        throw GelmiraError("Cannot keep a copy of " + name + " in " + dest.string() +
                           "; the file stays in " + file.parent_path().string() + " (" + e.what() +
                           ")");
    }

    fs::create_directories(work, ec);
    // The original and the record come before the working copy. A kill in between leaves them
    // without a copy, so removeLeftovers deletes them, and the source, still in place, is taken
    // again.
    writeFileAtomically(originalFileOf(copy), bytes);
    ResultRecord(recordFileOf(copy), now_()).save();
    // The working copy comes last; once it exists, runPass handles it.
    writeFileAtomically(copy, bytes);
    // The source is removed only after every copy is written.
    fs::remove(file, ec);
    if (ec) {
        // A file that cannot leave its folder would be taken twice.
        removeWorkingCopy(copy);
        throw GelmiraError("Cannot remove file " + file.string() + ": " + ec.message());
    }
}

void Intake::handleWorkingCopy(StationState& state, const fs::path& copy,
                               std::vector<std::string>& problems) {
    const Settings& s = state.settings;
    const std::string name = copy.filename().string();
    ResultRecord record(recordFileOf(copy), now_());
    // The Failed/ name is chosen once and stored in the record, so a move that was cut short
    // resumes under the same name.
    auto toFailed = [&](const std::string& reason) {
        const fs::path failed = failedFolder(s);
        std::error_code ec;
        fs::create_directories(failed, ec);
        if (record.failedAs().empty()) {
            std::string target;
            // Tries numbered names 1 to kMaxNumberedNames and takes the first one that no entry,
            // link or file, uses.
            for (int n = 1; n <= kMaxNumberedNames && target.empty(); ++n)
                if (!fs::exists(fs::symlink_status(failed / numberedName(name, n), ec)))
                    target = numberedName(name, n);
            if (target.empty())
                throw GelmiraError("Cannot move " + name + " to " + failed.string() +
                                   ": no free name");
            record.setFailedAs(target);
        }
        const fs::path target = failed / record.failedAs();
        // A target that already exists means an earlier attempt moved the file, so only the
        // cleanup is left.
        if (!fileExists(target)) {
            writeFileAtomically(reasonFileOf(target), reason + "\r\n");
            // As the instrument wrote it.
            const fs::path original = originalFileOf(copy);
            // The original is preferred, so Failed/ gets the bytes as the instrument wrote them.
            const fs::path from = fileExists(original) ? original : copy;
            fs::rename(from, target, ec);
            // If the rename fails, for example across filesystems, the bytes are copied instead.
            if (ec)
                writeFileAtomically(target, readFileBytes(from));
        }
        removeWorkingCopy(copy);
    };

    try {
        // A record already marked as failed finishes the interrupted move with its stored reason.
        if (!record.failedAs().empty()) {
            toFailed(record.reason());
            return;
        }
        switch (handleResultFile(state, copy, record)) {
        case ResultVerdict::Corrupt:
            record.appendLine(s.homeFile("log/log.txt"), timeStampNow() + " corrupt file " + name);
            record.attemptFailed("corrupt file", false);
            toFailed("corrupt file");
            break;
        case ResultVerdict::Accepted:
        case ResultVerdict::NoResult:
            removeWorkingCopy(copy);
            break;
        }
    } catch (const ConversionError& e) {
        const std::string reason = describe(e);
        try {
            record.attemptFailed(reason, true);
            // Below the limit the file stays, and it is tried again next tick.
            if (record.dataErrors() >= kDataErrorLimit) {
                record.finalLine(s.homeFile("log/log.txt"),
                                 timeStampNow() + " failed file " + name + ": " + reason);
                toFailed(reason);
                problems.push_back(name + " moved to " + failedFolder(s).string() + ": " + reason);
                return;
            }
        } catch (const std::exception& again) {
            // If keeping the count fails, both that failure and the data error are reported.
            problems.push_back(name + ": " + describe(again));
        }
        problems.push_back(name + ": " + reason);
    } catch (const std::exception& e) {
        // Other failures never move the file to Failed/; it is tried again next tick.
        const std::string reason = describe(e);
        try {
            record.attemptFailed(reason, false);
        } catch (const std::exception&) {
            // The reason could not be kept (the program's folder is full); it is reported.
        }
        problems.push_back(name + ": " + reason);
    }
}

} // namespace gelmira

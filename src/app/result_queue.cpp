/*
 * Locates where results wait and fail under the program's home folder and lists them for the
 * operator without changing anything. Each working copy in Work/<pass> and each failed result in
 * Failed/ has hidden dot-files beside it, and the folder listing skips them. listResultQueue walks
 * every intake pass. For each pass it takes the matching files in the source folder, then the
 * working copies with the reason stored in their records. It ends with Failed/ and the first line
 * of each reason file.
 */
#include "app/result_queue.h"

#include "app/result_record.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kept_copy.h"
#include "platform/text.h"

#include <algorithm>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Example: Work/1/R1.txt with ".record" gives Work/1/.R1.txt.record, and the leading dot keeps it
// out of visibleFiles.
fs::path hiddenBeside(const fs::path& file, const char* suffix) {
    return file.parent_path() / ("." + file.filename().string() + suffix);
}

// The plain files of a folder, by name, without the hidden ones.
std::vector<fs::path> visibleFiles(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A listing error, such as a missing folder, ends the loop with what was already gathered. An
    // entry whose status cannot be read is skipped.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(statError) ||
            it->is_symlink(statError))
            continue;
        files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Only the first line is shown. A reason file that cannot be read gives an empty text, which the
// caller replaces.
std::string reasonText(const fs::path& file) {
    try {
        const auto lines = readLines(file);
        return lines.empty() ? std::string() : lines.front();
    } catch (const GelmiraError&) {
        return {};
    }
}

} // namespace

fs::path workFolder(const Settings& settings, int pass) {
    return settings.homeFile("Work") / std::to_string(pass);
}

fs::path failedFolder(const Settings& settings) {
    return settings.homeFile("Failed");
}

fs::path recordFileOf(const fs::path& workingCopy) {
    return hiddenBeside(workingCopy, ".record");
}

fs::path originalFileOf(const fs::path& workingCopy) {
    return hiddenBeside(workingCopy, ".original");
}

fs::path reasonFileOf(const fs::path& failedResult) {
    return hiddenBeside(failedResult, ".reason");
}

std::vector<IntakePass> intakePasses(const Settings& s) {
    std::vector<IntakePass> passes;
    // A count of zero or less means one pass, numbered 1, over Source and Images_Source.
    if (s.instrnumber <= 0) {
        passes.push_back({1, s.Source, s.Images_Source});
        return passes;
    }
    for (int instr = 0; instr < s.instrnumber; ++instr) {
        const size_t i = size_t(instr);
        // Example: instrnumber 3 with two result folders gives pass 3 an empty Source, so only
        // Work/3 is listed for it.
        passes.push_back(
            {instr + 1,
             i < s.instrumentResultFolders.size() ? s.instrumentResultFolders[i] : std::string(),
             i < s.instrumentImageFolders.size() ? s.instrumentImageFolders[i] : std::string()});
    }
    return passes;
}

ResultQueue listResultQueue(const Settings& s) {
    ResultQueue queue;
    for (const IntakePass& pass : intakePasses(s)) {
        // With an empty Prefix, nothing in a source folder is listed as waiting.
        if (!pass.Source.empty() && !s.Prefix.empty()) {
            for (const fs::path& file : visibleFiles(s.folder(pass.Source))) {
                const std::string name = file.filename().string();
                if (startsWith(name, s.Prefix) && matchesWildcard(name, "*." + s.Extension))
                    queue.waiting.push_back({name, "not yet taken", file});
            }
        }
        for (const fs::path& copy : visibleFiles(workFolder(s, pass.number))) {
            std::string reason = ResultRecord::reasonIn(recordFileOf(copy));
            queue.waiting.push_back(
                {copy.filename().string(), reason.empty() ? "not yet handled" : reason, copy});
        }
    }
    for (const fs::path& failed : visibleFiles(failedFolder(s))) {
        std::string reason = reasonText(reasonFileOf(failed));
        queue.failed.push_back(
            {failed.filename().string(), reason.empty() ? "reason not known" : reason, failed});
    }
    return queue;
}

bool isCopyOfQueued(const ResultQueue& queue, const std::string& copyName) {
    const std::string base = unnumberedName(copyName);
    // A match is any of three cases: the two unnumbered forms are equal, the queued name's
    // unnumbered form equals the name given, or the names are equal outright.
    for (const auto* list : {&queue.waiting, &queue.failed})
        for (const QueuedResult& result : *list) {
            const std::string name = unnumberedName(result.name);
            if (name == base || name == copyName || result.name == copyName)
                return true;
        }
    return false;
}

} // namespace gelmira

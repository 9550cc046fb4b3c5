#include "app/intake.h"

#include "app/folder_lamps.h"
#include "app/pipeline.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "platform/string_list.h"
#include "platform/text.h"
#include "results/record.h"

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Field 4, component 2 of an M record: a well number from 1 to 6.
bool hasValidWellNumber(std::string_view line) {
    try {
        const int number = toInt(fieldComponent(recordField(line, 4), 2));
        return number >= 1 && number <= 6;
    } catch (const ConversionError&) {
        return false;
    }
}

} // namespace

bool recordCheckPasses(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        if (!hasRequiredSeparators(line))
            return false;
        if (recordType(line) == RecordType::Manufacturer && !hasValidWellNumber(line))
            return false;
    }
    return true;
}

Intake::Intake(Clock now) : now_(std::move(now)) {}

void Intake::run(StationState& state) {
    seenNow_.clear();
    Settings& s = state.settings;
    if (s.instrnumber <= 0) {
        searchFolder(state);
    } else {
        for (int instr = 0; instr < s.instrnumber; ++instr) {
            s.Source = size_t(instr) < s.instrumentResultFolders.size()
                           ? s.instrumentResultFolders[size_t(instr)]
                           : std::string();
            s.Images_Source = size_t(instr) < s.instrumentImageFolders.size()
                                  ? s.instrumentImageFolders[size_t(instr)]
                                  : std::string();
            if (state.observer)
                state.observer->instrumentLabelChanged("Vision " + std::to_string(instr + 1), true);
            updateFolderLamps(state);
            // An instrument without a configured folder has nothing to search.
            if (!s.Source.empty())
                searchFolder(state);
        }
        if (state.observer)
            state.observer->instrumentLabelChanged("", false);
    }
    seen_ = std::move(seenNow_);
    seenNow_.clear();
}

void Intake::searchFolder(StationState& state) {
    const Settings& s = state.settings;
    for (const fs::path& file : listFiles(s.folder(s.Source), "*." + s.Extension))
        handleFile(state, file);
}

bool Intake::isComplete(const fs::path& file) {
    std::error_code ec;
    auto size = fs::file_size(file, ec);
    if (ec)
        return false;
    auto written = fs::last_write_time(file, ec);
    if (ec)
        return false;
    auto now = now_();
    if (written <= now && now - written >= kSettleTime)
        return true;
    // The last-write time alone cannot be trusted when the writer's clock runs
    // ahead (a network share): then the file must look the same for kSettleTime
    // by our own clock.
    auto it = seen_.find(file);
    if (it != seen_.end() && it->second.size == size && it->second.written == written) {
        if (now - it->second.since >= kSettleTime)
            return true;
        seenNow_[file] = it->second;
    } else {
        seenNow_[file] = Seen{size, written, now};
    }
    return false;
}

void Intake::handleFile(StationState& state, const fs::path& file) {
    const Settings& s = state.settings;
    const std::string name = file.filename().string();
    state.currentResultFile = file;
    // An empty prefix matches nothing.
    if (s.Prefix.empty() || !startsWith(name, s.Prefix))
        return;
    if (!isComplete(file))
        return;

    state.workList.clear();

    // The untouched copy goes into Dest before anything else happens to the
    // file; when it cannot be made, the file stays where it is for the next tick.
    const std::string bytes = readFileBytes(file);
    const fs::path dest = s.destFolder();
    const fs::path copy = dest / name;
    // An earlier copy of that name stays; anything else in its place (a folder)
    // makes the copy fail rather than count as one.
    if (!fileExists(copy)) {
        std::error_code ec;
        fs::create_directories(dest, ec);
        try {
            writeFileAtomically(copy, bytes);
        } catch (const GelmiraError& e) {
            throw GelmiraError("Cannot keep a copy of " + name + " in " + dest.string() +
                               "; the file stays in " + file.parent_path().string() + " (" +
                               e.what() + ")");
        }
    }

    const std::vector<std::string> lines = splitLines(bytes);
    const bool hasResult = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& l) { return startsWith(l, "R|"); });
    if (!hasResult) {
        removeFileQuietly(file);
        return;
    }

    rebuildAcceptedFile(state, file);

    if (recordCheckPasses(lines)) {
        interpretAcceptedFile(state, file);
        if (!s.InfoToLis.empty() && !containsText(state.current.OID, "QC"))
            uploadResultToLis(state);
    } else {
        logLine(s.homeFile("log/log.txt"), timeStampNow() + " corrupt file " + name);
        removeFileQuietly(file);
    }
    state.workList.clear();
}

} // namespace gelmira

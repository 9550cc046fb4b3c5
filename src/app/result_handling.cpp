#include "app/result_handling.h"

#include "app/intake.h"
#include "app/pipeline.h"
#include "images/picture.h"
#include "platform/files.h"
#include "platform/folder_reach.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

ResultVerdict judge(const std::vector<std::string>& lines) {
    if (std::none_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return startsWith(line, "R|"); }))
        return ResultVerdict::NoResult;
    return recordCheckPasses(lines) ? ResultVerdict::Accepted : ResultVerdict::Corrupt;
}

// A photograph that the instrument has not written yet is waited for while the
// result is young; after that it is "not found" and the cassette goes on without.
void awaitPhotograph(const StationState& state, const ResultProgress& progress) {
    const Settings& s = state.settings;
    const std::string& KImage = state.current.KImage;
    if (s.Images_Source.empty() || KImage.empty() || namesAnotherFolder(KImage))
        return;
    if (s.InstrType != "Vision" && s.InstrType != "Autovue")
        return;
    if (!folderReachable(s, s.Images_Source))
        throw ResultWaits("Cannot reach the photograph folder " +
                          s.folder(s.Images_Source).string());
    if (progress.waitForPhotographs() &&
        findFileIgnoringCase(s.folder(s.Images_Source), KImage).empty())
        throw ResultWaits("Waiting for the photograph " + KImage + " in " +
                          s.folder(s.Images_Source).string());
}

// A value that is not a number in a setting or a table (ResizeFactor, a QC
// target, an index of the picture log) is not the result's fault: it must not
// count against the result as its own data would.
template <typename Step> auto asSettingsError(Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const ConversionError& e) {
        throw GelmiraError(e.what());
    }
}

} // namespace

void requireFolder(const Settings& s, const char* key, const std::string& value) {
    if (!value.empty() && !folderReachable(s, value))
        throw ResultWaits(std::string("Cannot reach the folder ") + s.folder(value).string() +
                          " (" + key + ")");
}

void checkResultFolders(const Settings& s) {
    requireFolder(s, "Images_Source", s.Images_Source);
}

void checkPictureFolders(const Settings& s, const CurrentResult& current) {
    if (isQcResult(current)) {
        requireFolder(s, "QCDest", s.QCDest);
        return;
    }
    requireFolder(s, "ImageDest", s.ImageDest);
    if (s.ResizeFactor != "100" && s.ByDay != "YES")
        requireFolder(s, "ResizedImageDest", s.ResizedImageDest);
}

ResultVerdict handleResultFile(StationState& state, const fs::path& file, ResultProgress& progress,
                               const CassetteWatch& watch) {
    state.currentResultFile = file;
    state.workList.clear();

    // The record check judges the file as the instrument wrote it, before the
    // rebuild rewrites it; both happen once.
    std::optional<ResultVerdict> verdict = progress.verdict();
    if (!verdict) {
        verdict = judge(readLines(file));
        progress.setVerdict(*verdict);
    }
    if (*verdict == ResultVerdict::NoResult)
        return *verdict;
    if (!progress.rebuilt()) {
        rebuildAcceptedFile(state, file);
        progress.setRebuilt();
    }
    if (*verdict == ResultVerdict::Corrupt)
        return *verdict;

    checkResultFolders(state.settings);
    progress.beginAttempt(state);
    interpretAcceptedFile(state, file, [&] {
        awaitPhotograph(state, progress);
        checkPictureFolders(state.settings, state.current);
        if (watch.before)
            watch.before(state.current);
        const auto pictures =
            asSettingsError([&] { return composeAndFileCassette(state, progress); });
        if (watch.after)
            watch.after(pictures);
    });
    if (!state.settings.InfoToLis.empty() && !containsText(state.current.OID, "QC")) {
        requireFolder(state.settings, "InfoToLis", state.settings.InfoToLis);
        asSettingsError([&] { uploadResultToLis(state, progress); });
    }
    state.workList.clear();
    return ResultVerdict::Accepted;
}

} // namespace gelmira

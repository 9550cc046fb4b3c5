#include "app/startup.h"

#include "app/settings_reader.h"
#include "platform/files.h"
#include "platform/xls.h"

namespace gelmira {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<std::string>& messages) {
    std::string text;
    for (const auto& m : messages)
        text += (text.empty() ? "" : "\n") + m;
    return text;
}

// Creation failures are not reported here: the steps that later need a folder
// or a log report their own failure.
void makeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void makeEmptyFile(const fs::path& file) {
    createFileIfMissing(file);
}

} // namespace

StartupError::StartupError(std::vector<std::string> messages)
    : GelmiraError(joined(messages)), messages_(std::move(messages)) {}

void setFolderLampHints(StationState& state) {
    const Settings& s = state.settings;
    auto& lamps = state.lamps;
    lamps[size_t(FolderLamp::Source)].hint = "Source: " + s.Source;
    lamps[size_t(FolderLamp::Dest)].hint = "Dest: " + s.Dest;
    lamps[size_t(FolderLamp::ImagesSource)].hint = "Images source: " + s.Images_Source;
    lamps[size_t(FolderLamp::ImageDest)].hint = "Image Dest: " + s.ImageDest;
    lamps[size_t(FolderLamp::QCDest)].hint = "QCDest: " + s.QCDest;
    lamps[size_t(FolderLamp::QCReportDest)].hint = "QCReport: " + s.QCReportDest;
}

std::vector<std::string> loadStartupTables(StationState& state) {
    std::vector<std::string> problems;
    // A workbook that is there but cannot be read stops start-up like a
    // missing one, with the reader's message naming the file.
    auto load = [&](const std::string& name, TextTable& table) {
        const fs::path file = state.settings.homeFile(name);
        table = TextTable{};
        if (!fileExists(file)) {
            problems.push_back("File " + name + " not present!");
            return false;
        }
        try {
            table = readXls(file);
            return true;
        } catch (const GelmiraError& e) {
            problems.push_back(e.what());
            return false;
        }
    };
    load("QC_Target.xls", state.QC_RefGrid);
    // The sort table keeps its row 0 empty: sheet row 1 is table row 1.
    state.Sort_Pic_grid = TextTable{};
    if (state.settings.Sort_Letter == "YES" && load("Sort_Pic.xls", state.Sort_Pic_grid))
        state.Sort_Pic_grid.rows().insert(state.Sort_Pic_grid.rows().begin(),
                                          std::vector<std::string>{});
    return problems;
}

void runStartup(StationState& state) {
    const fs::path home = state.settings.home;
    makeFolder(home);
    makeEmptyFile(home / "debug.txt");

    makeFolder(home / "Reports");
    makeFolder(home / "QC");
    makeEmptyFile(home / "log.txt");
    makeEmptyFile(home / "QC" / "log.txt");
    makeEmptyFile(home / "QC" / "QC_NOK_log.txt");
    makeFolder(home / "log");
    makeEmptyFile(home / "log" / "color_log.txt");
    makeEmptyFile(home / "log" / "log_orange.txt");
    // These two names are fixed whatever Dest and Dest2 say; the intake
    // re-creates the configured Dest when it is missing.
    makeFolder(home / "Dest");
    makeFolder(home / "Dest2");

    readSettings(state.settings);
    state.colorLog = Settings::isOn(state.settings.color_log);

    if (!state.settings.ResizedImageDest.empty()) {
        fs::path resized = state.settings.folder(state.settings.ResizedImageDest);
        makeFolder(resized);
        makeFolder(resized / "to check");
    }

    state.accounts = readAccounts(home / "users.ini");
    setFolderLampHints(state);
    if (state.observer)
        for (size_t lamp = 0; lamp < state.lamps.size(); ++lamp)
            state.observer->folderLampChanged(FolderLamp(lamp), state.lamps[lamp]);
    state.current = CurrentResult{};

    if (fileExists(home / "email.txt"))
        state.email = readEmailSettings(home / "email.txt");

    std::vector<std::string> missing = loadStartupTables(state);
    if (!missing.empty())
        throw StartupError(std::move(missing));
}

} // namespace gelmira

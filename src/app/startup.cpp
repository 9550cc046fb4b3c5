#include "app/startup.h"

#include "app/settings_reader.h"
#include "platform/files.h"

#include <QFile>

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
    QFile f(QString::fromStdString(file.string()));
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        f.close();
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
    std::vector<std::string> missing;
    if (!fileExists(state.settings.homeFile("QC_Target.xls")))
        missing.push_back("File QC_Target.xls not present!");
    if (state.settings.Sort_Letter == "YES" && !fileExists(state.settings.homeFile("Sort_Pic.xls")))
        missing.push_back("File Sort_Pic.xls not present!");
    return missing;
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
    state.current = CurrentResult{};

    if (fileExists(home / "email.txt"))
        state.email = readEmailSettings(home / "email.txt");

    std::vector<std::string> missing = loadStartupTables(state);
    if (!missing.empty())
        throw StartupError(std::move(missing));
}

} // namespace gelmira

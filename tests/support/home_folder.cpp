/*
 * Builds the program folder a Gelmira test runs against: home with an empty target table and a
 * config.ini, beside the export folder, inside one TempDir. Result files are dropped into a folder
 * with a backdated write time. The program's log can be read back, and the CLI can be run on this
 * home. config() overwrites config.ini each time, so the last call wins.
 */
#include "support/home_folder.h"

#include "platform/xls.h"

namespace gelmira::test {

HomeFolder::HomeFolder() {
    fs::create_directories(home);
    fs::create_directories(source);
    writeXls(home / "QC_Target.xls", TextTable{});
    // An empty extra writes just the [Main] section and the Source line, so the constructor leaves
    // a working config before any test adds lines.
    config("");
}

void HomeFolder::config(const std::string& extra) {
    // extra is appended as given, so its lines need their own CR LF endings to be read as separate
    // lines.
    writeFile(home / "config.ini", "[Main]\r\nSource=" + source.string() + "\r\n" + extra);
}

fs::path HomeFolder::folder(const std::string& name) const {
    // Builds the path from dir, not home, so these folders sit beside home. Creating one that
    // exists changes nothing.
    const fs::path made = dir / name;
    fs::create_directories(made);
    return made;
}

std::string HomeFolder::pictureFolders() const {
    return "Images_Source=" + folder("photos").string() +
           "\r\nImageDest=" + folder("images").string() + "\r\nQCDest=" + folder("qc").string() +
           "\r\n";
}

fs::path HomeFolder::result(const std::string& name, const std::vector<std::string>& lines,
                            fs::path folder, std::chrono::seconds age) {
    if (folder.empty())
        folder = source;
    const fs::path file = folder / name;
    writeLines(file, lines);
    // Backdating the write time is what makes the file look finished. With the default of 10
    // seconds, a file written now counts as written 10 seconds ago.
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
    return file;
}

fs::path HomeFolder::dropTestData(const std::string& dataName, const std::string& name,
                                  fs::path folder) {
    if (folder.empty())
        folder = source;
    const fs::path file = folder / name;
    // copy_file without options throws if the target name is already taken, so each dropped name
    // must be new in that folder.
    fs::copy_file(testData(dataName), file);
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    return file;
}

std::string HomeFolder::logText() const {
    const fs::path log = home / "log" / "log.txt";
    // A missing log reads as empty instead of throwing, so a test can check it before the program
    // has logged anything.
    return fs::exists(log) ? readFile(log) : std::string();
}

CliResult HomeFolder::cli(const QStringList& arguments, const fs::path& workingFolder) const {
    // --home comes first, so every run of the tool points at this home, whatever arguments follow.
    return runCli(QStringList{"--home", q(home)} + arguments, workingFolder);
}

} // namespace gelmira::test

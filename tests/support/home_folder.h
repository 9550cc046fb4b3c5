#pragma once

// A program folder ("home") in a temporary directory beside an analyser's
// export folder ("source"): what every test of a running Gelmira starts from.

#include "support/cli_process.h"
#include "support/test_support.h"

#include <QStringList>
#include <chrono>
#include <string>
#include <vector>

namespace gelmira::test {

class HomeFolder {
public:
    // home/ with an empty QC_Target.xls and a config.ini naming the export folder.
    HomeFolder();

    TempDir dir;
    fs::path home = dir / "home";
    fs::path source = dir / "source";

    // Writes config.ini: [Main], Source = the export folder, then `extra`
    // (whole lines, each ended).
    void config(const std::string& extra);

    // A folder beside home, made when missing.
    fs::path folder(const std::string& name) const;

    // config.ini lines naming the photograph, picture and QC picture folders
    // beside home ("photos", "images", "qc"), each made.
    std::string pictureFolders() const;

    // A result file in `folder` (the export folder unless given) last written
    // `age` ago: by default old enough for the intake to take it.
    fs::path result(const std::string& name, const std::vector<std::string>& lines,
                    fs::path folder = {}, std::chrono::seconds age = std::chrono::seconds(10));

    // A copy of tests/data/<dataName> dropped as a finished result file.
    fs::path dropTestData(const std::string& dataName, const std::string& name,
                          fs::path folder = {});

    std::string logText() const; // log/log.txt, "" when there is none

    // gelmira-cli --home <home> <arguments>, run to its end.
    CliResult cli(const QStringList& arguments, const fs::path& workingFolder = {}) const;
};

} // namespace gelmira::test

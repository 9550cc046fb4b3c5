#pragma once

// A program folder in a temporary directory, with an instrument export folder,
// and an observer that records what the station shows.

#include "app/station_observer.h"
#include "platform/xls.h"
#include "results/result_fixture.h"
#include "support/test_support.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace gelmira::test {

class RecordingObserver : public StationObserver {
public:
    void folderLampChanged(FolderLamp which, const LampState& lamp) override {
        lamps[which] = lamp;
    }
    void intakeLampChanged(bool on) override { intakeLamp.push_back(on); }
    void instrumentLabelChanged(const std::string& text, bool visible) override {
        labels.push_back(visible ? text : "(hidden)");
    }
    void iconChanged(const std::filesystem::path& file) override { icon = file; }
    void pauseTextChanged(const std::string& text) override { pauseText = text; }
    void message(const std::string& text) override { messages.push_back(text); }

    std::map<FolderLamp, LampState> lamps;
    std::vector<bool> intakeLamp;
    std::vector<std::string> labels;
    std::filesystem::path icon;
    std::string pauseText = "(unset)";
    std::vector<std::string> messages;
};

// A well-formed result file of one cassette with `wells` wells.
inline std::vector<std::string> goodResult(const std::string& specimen = "S001", int wells = 2) {
    std::vector<std::string> lines{hLine(), pLine(), oLine(specimen), rLine(1)};
    for (int w = 1; w <= wells; ++w) {
        Well well;
        well.seq = w;
        well.well = std::to_string(w);
        lines.push_back(mLine(well));
    }
    lines.push_back(lLine());
    return lines;
}

struct Home {
    TempDir dir;
    std::filesystem::path home = dir / "home";
    std::filesystem::path source = dir / "export";

    Home() {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(source);
        writeXls(home / "QC_Target.xls", TextTable{});
        config("");
    }

    // config.ini with Source set to the export folder, then `extra` lines.
    void config(const std::string& extra) {
        writeFile(home / "config.ini", "[Main]\nSource=" + source.string() + "\n" + extra);
    }

    // A result file last written `age` ago (old enough to be taken by default).
    std::filesystem::path result(const std::string& name, const std::vector<std::string>& lines,
                                 std::filesystem::path folder = {},
                                 std::chrono::seconds age = std::chrono::seconds(10)) {
        if (folder.empty())
            folder = source;
        auto file = folder / name;
        writeLines(file, lines);
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - age);
        return file;
    }

    std::string logText() const {
        auto log = home / "log" / "log.txt";
        return std::filesystem::exists(log) ? readFile(log) : std::string();
    }
};

} // namespace gelmira::test

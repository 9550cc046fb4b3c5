#pragma once

// A program folder in a temporary directory, with an instrument export folder,
// and an observer that records what the station shows.

#include "app/station_observer.h"
#include "platform/xls.h"
#include "results/result_fixture.h"
#include "support/home_folder.h"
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

// A program folder with an instrument export folder.
using Home = HomeFolder;

} // namespace gelmira::test

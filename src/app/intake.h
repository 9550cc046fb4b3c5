#pragma once

#include "app/station_state.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace gelmira {

// The record check of an instrument file's lines as the instrument wrote them:
// every H, P, O, R, M and L record must carry exactly 13, 34, 30, 13, 5 and 2
// "|", and the well number of every M record (field 4, component 2) must be a
// whole number from 1 to 6. Lines of any other kind are not looked at.
bool recordCheckPasses(const std::vector<std::string>& lines);

// The intake of result files, run once per tick: looks into the instrument
// folder (or each instrument's folder in turn), keeps an untouched copy of every
// complete result file in Dest and hands the file on to the rebuild,
// interpretation and the LIS upload, or logs it as corrupt.
class Intake {
public:
    using Clock = std::function<std::filesystem::file_time_type()>;

    // A file is taken only once its size and last-write time have stood still
    // for this long; a file the instrument is still writing waits for a later tick.
    static constexpr std::chrono::seconds kSettleTime{1};

    explicit Intake(Clock now = [] { return std::filesystem::file_time_type::clock::now(); });

    // One intake. Errors (a file that cannot be read or copied, an error of the
    // modules it hands a file to) end it; the files left over wait for the next one.
    void run(StationState& state);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        std::filesystem::file_time_type since;
    };

    void searchFolder(StationState& state);
    void handleFile(StationState& state, const std::filesystem::path& file);
    bool isComplete(const std::filesystem::path& file);

    Clock now_;
    std::map<std::filesystem::path, Seen> seen_;    // files still settling
    std::map<std::filesystem::path, Seen> seenNow_; // the same, as found by this intake
};

} // namespace gelmira

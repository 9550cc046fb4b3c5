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

// The intake of result files, run once per tick. For each instrument pass it
// takes every complete result file of the pass's folder: an untouched copy goes
// into Dest, a working copy into Work/<pass>, and only then does the file leave
// the folder. Then it handles the pass's working copies in name order, each at
// most once per tick. A working copy whose handling fails waits for a later
// tick with its reason; one that fails the record check, or whose data fail
// three ticks in a row, moves to Failed/ as the instrument wrote it.
class Intake {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    // A file is complete once two looks at least this far apart saw the same
    // size and last-write time, and its last record is the "L|" terminator.
    static constexpr std::chrono::seconds kSettleTime{1};
    // A file without the terminator must stand still this long to be judged.
    static constexpr std::chrono::seconds kUnterminatedSettleTime{60};
    // Data errors in a row that move a result to Failed/.
    static constexpr int kDataErrorLimit = 3;

    explicit Intake(Clock now = {}, Sleep sleep = {});

    // One intake. Returns one message for each result that now waits because
    // its handling failed; the other results were handled meanwhile. Stops
    // between results when a stop is requested.
    std::vector<std::string> run(StationState& state);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written;
        TimePoint since;
    };
    enum class Look { Complete, Settling, Fresh };

    void runPass(StationState& state, int pass, std::vector<std::string>& problems);
    void takeCompleteFiles(StationState& state, int pass, std::vector<std::string>& problems);
    void takeFile(StationState& state, const std::filesystem::path& file,
                  const std::filesystem::path& work);
    void handleWorkingCopy(StationState& state, const std::filesystem::path& copy,
                           std::vector<std::string>& problems);
    Look look(const std::filesystem::path& file);

    Clock now_;
    Sleep sleep_;
    bool waitedThisTick_ = false;
    std::map<std::filesystem::path, Seen> seen_;
    std::map<std::filesystem::path, Seen> seenThisTick_;
};

} // namespace gelmira

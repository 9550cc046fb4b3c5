#pragma once

#include "results/current_result.h"

#include <QDate>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gelmira {

struct Settings;

// What the walk needs from the settings and the station.
struct WalkOptions {
    std::string InstrType = "Vision";
    int BagStart = 6;
    int BagLenght = 9;
    bool colorLog = false;      // fixed at start-up from color_log
    std::filesystem::path home; // log/color_log.txt and log/log_orange.txt lie under it
    QDate today;                // the decade of QC expiry years; invalid: the current date

    static WalkOptions from(const Settings& settings, bool colorLog);
};

// Walks a rebuilt result file line by line into a CurrentResult and the LIS
// work list. Every completed cassette is handed to `composeCassette` (once at
// each cassette change and once after the last line, also when the file had no
// well record); it reads the CurrentResult as it stands at the call.
//
// A grade, second grade, lot code, well number or QC day count that is not a
// whole number ends the walk with a ConversionError naming the file and the
// value; the file is then left in place and nothing more is composed.
class Interpreter {
public:
    using ComposeCassette = std::function<void()>;

    Interpreter(WalkOptions options, CurrentResult& current, LisWorkList& workList,
                ComposeCassette composeCassette);

    // Reads the file, walks it, deletes it after the last line and composes the
    // last cassette.
    void run(const std::filesystem::path& file);

    // The walk over lines already read. `fileName` names the file in the logs and
    // in error messages; `afterLastLine` runs after the last line, before the last
    // composition (run() deletes the file there).
    void walk(const std::vector<std::string>& lines, const std::string& fileName,
              const std::function<void()>& afterLastLine = {});

private:
    void line(const std::string& text);
    void header(const std::string& text);
    void patient(const std::string& text);
    void order(const std::string& text);
    void result(const std::string& text);
    void well(const std::string& text);
    void compose();
    int number(const std::string& text) const;
    void colourLog(int tag) const;

    WalkOptions options_;
    CurrentResult& cur_;
    LisWorkList& workList_;
    ComposeCassette composeCassette_;
    std::string fileName_;
};

} // namespace gelmira

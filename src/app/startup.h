#pragma once

#include "app/station_state.h"
#include "platform/errors.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// Start-up asked the program to end (a workbook it cannot run without is
// missing). Carries every message start-up showed, in order.
class StartupError : public GelmiraError {
public:
    explicit StartupError(std::vector<std::string> messages);
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
};

// Prepares the program's folder and state before the first tick: debug.txt, the
// working folders and empty logs, Dest and Dest2, the settings (and the
// colour-log switch for the whole run), ResizedImageDest with its "to check",
// the operator accounts, the e-mail settings and the start-up tables.
// state.settings.home must be set. Throws ConversionError for a non-numeric
// setting or usercount (the remaining steps are skipped) and StartupError when
// a required workbook is missing (after the remaining steps have run).
void runStartup(StationState& state);

// Loads the workbooks the program needs from the start: QC_Target.xls into
// QC_RefGrid (sheet row 1 is table row 0) and, when Sort_Letter is "YES",
// Sort_Pic.xls into Sort_Pic_grid (sheet row 1 is table row 1, row 0 empty).
// Returns the message of each one missing ("File QC_Target.xls not present!")
// or unreadable ("<file> is not a readable Excel workbook: ...").
std::vector<std::string> loadStartupTables(StationState& state);

// The six folder-lamp hints ("Source: " + Source ...) from the settings.
void setFolderLampHints(StationState& state);

} // namespace gelmira

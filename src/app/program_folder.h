#pragma once

#include "platform/text_table.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The example QC target workbook a new program folder gets. Start-up never
// reads it: an operator copies it to QC_Target.xls and sets the real targets.
inline constexpr const char* kExampleQcTargetsName = "QC_Target.example.xls";

// config.ini for a new program folder: every key of [Main] and [Multi],
// commented out with its default value, each with what it means. Read as it
// stands it gives the defaults, and so does every key uncommented.
std::string commentedConfigIni();

// users.ini without accounts, with a note on how to add one.
std::string emptyUsersIni();

// A QC target table laid out as start-up, the comparison and "Set QC" read it:
// titles in row 0, tubes 1 to 4, descriptive columns A to H, the three
// screening cells in I to K, one test per column from L on, whole-number targets.
TextTable exampleQcTargets();

// What makeProgramFolder did: the files it wrote and those it found and left.
struct NewProgramFolder {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> kept;
};

// Makes `dir` (created when missing) a new program folder: config.ini,
// users.ini and QC_Target.example.xls. Changes nothing that exists: a file
// already there is kept, and a folder that already holds a config.ini is
// refused. Takes no lock and runs no start-up. Throws GelmiraError naming the
// folder or file (already a program folder, not a folder, cannot be written).
NewProgramFolder makeProgramFolder(const std::filesystem::path& dir);

} // namespace gelmira

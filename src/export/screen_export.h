#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gelmira {

// What the identification program receives of a positive antibody screen,
// as text taken from the trimmed result file.
struct ScreenValues {
    std::string patientId;    // P field 3
    std::string namePart1;    // P field 6 before its first "^"
    std::string namePart2;    // P field 6 after its first "^"
    std::string birthDate;    // P field 8, first 8 characters
    std::string sampleId;     // O field 3
    std::string sampleType;   // O field 16
    std::string date;         // O field 23
    std::string cardReagent;  // M|1 field 4, component 1
    std::string panelLot;     // M|1 field 5, component 2
    std::string panelExpiry;  // M|1 field 5, first 8 characters from component 3 on
    std::string wells[3];     // field 4, component 2, of M|1, M|2, M|3
    std::string reactions[3]; // field 6, component 1, of M|1, M|2, M|3
};

// Finds the positive antibody screen of a patient in the lines of a result file:
// the last line containing "ABScr|POS", followed by the first screening cell's
// well record, in a file without "O|1|QC". The other result blocks are trimmed
// away; what is left must read H, P, O, R, M|1, M|2, M|3, L||. No value when the
// file does not qualify.
std::optional<ScreenValues> findPositiveScreen(const std::vector<std::string>& resultLines);

// The trimming of a result file around its screen line (0-based index): the
// H, P and O lines, the screen line and the three after it, and the "L||" lines.
std::vector<std::string> trimAroundScreenLine(std::vector<std::string> lines, size_t screenLine);

// Fills lines 3 to 8 of the template with the values (escaped for XML);
// every other line is copied as it stands.
std::vector<std::string> fillScreenTemplate(std::vector<std::string> templateLines,
                                            const ScreenValues& values);

// Where the export reads and writes.
struct ScreenExportFolders {
    std::filesystem::path dest;         // the untouched result copies (*.tra)
    std::filesystem::path dest2;        // where every copy moves on to
    std::filesystem::path valorigen;    // where the XML documents go
    std::filesystem::path templateFile; // Base.txt in the program's folder
};

struct ScreenExportSummary {
    std::vector<std::filesystem::path> documents; // XML documents written
    std::vector<std::filesystem::path> moved;     // result files taken out of dest
};

// One export pass over every *.tra file in dest, in name order: a document
// in valorigen for each positive screen, then the copy moves to dest2 (an
// earlier copy of the same name there is kept). A missing template, an
// unreadable result file, a missing valorigen folder or a copy that cannot be
// placed in dest2 ends the pass with a GelmiraError; that file stays in dest.
ScreenExportSummary exportAntibodyScreens(const ScreenExportFolders& folders);

} // namespace gelmira

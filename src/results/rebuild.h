#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace gelmira {

struct Settings;

// One well record of a result file with everything needed to write it back:
// the cassette ID and well number it sorts by, and the joined body of header,
// patient, order, request and well pieces.
struct WellEntry {
    std::string cassetteId;
    std::string wellNumber;
    std::string body;
};

// The outcome of rebuilding the lines of one result file.
struct RebuiltFile {
    std::vector<WellEntry> entries; // sorted, repeated wells dropped
    std::vector<std::string> lines; // the rebuilt file; empty when there was no well record
    std::optional<std::string> lastCassetteId; // of the last well record in file order
};

// Lists the well records, sorts them by cassette ID and well number without
// regard to case, keeps the first of two readings of the same well, and writes
// the normalised records: H, P, O, then one R per contiguous run of wells of
// the same request followed by its wells, renumbered, then "L||".
RebuiltFile rebuildLines(const std::vector<std::string>& lines);

// Rebuilds the result file in place (written whole through a temporary file,
// CR LF line ends). A file without well records is left as it was. When
// GDPRFile is not "NO" every listed well leaves a line in trace.log (time,
// cassette ID and well number only; nothing about the patient). Returns the
// cassette ID of the last well record in file order, for the colour log.
std::optional<std::string> rebuildResultFile(const std::filesystem::path& file,
                                             const Settings& settings);

} // namespace gelmira

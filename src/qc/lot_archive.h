#pragma once

#include <QDate>
#include <filesystem>
#include <string>

namespace gelmira {

// Moving QC records out of the log. The moved lines are appended to the archive
// file (created when missing), so lines archived by an earlier run are kept;
// the title row of the log stays in the log.

// "QC_Archive-Lot_" + lot + ".log" in `folder`.
std::filesystem::path lotArchiveFile(const std::filesystem::path& folder, const std::string& lot);

// Moves every line that contains the lot text (letter case counts).
// Returns the archive file.
std::filesystem::path archiveLot(const std::filesystem::path& log, const std::string& lot,
                                 const std::filesystem::path& archiveFolder);

// Day 1 of the month four months before `today`'s month.
QDate archiveCutOff(const QDate& today);

// month + "_" + year + ".txt" of the cut-off, in `folder` (1_2024.txt).
std::filesystem::path ageArchiveFile(const std::filesystem::path& folder, const QDate& cutOff);

// Moves every record dated before the cut-off of `today`. Throws
// ConversionError when a record's date cannot be read; nothing is then moved.
// Returns the archive file.
std::filesystem::path archiveOld(const std::filesystem::path& log, const QDate& today,
                                 const std::filesystem::path& archiveFolder);

} // namespace gelmira

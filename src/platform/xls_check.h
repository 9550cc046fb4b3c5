#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace gelmira {

// Looks over the records of a workbook before FreeXL reads it: the compound
// document opens, the workbook stream starts with a BOF record, every record
// lies within the stream, and every text of the records that FreeXL decodes
// (sheet names, fonts, number formats, labels, shared strings) lies within its
// record or its CONTINUE records. FreeXL trusts those lengths and reads past
// its buffers when they lie. Also refuses a shared string spread over more than
// two records, which FreeXL decodes wrongly. Returns the reason when the file
// must not be handed to FreeXL, nothing when it may.
std::optional<std::string> checkWorkbookRecords(const std::filesystem::path& file);

} // namespace gelmira

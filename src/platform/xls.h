#pragma once

#include "platform/text_table.h"

#include <filesystem>

namespace gelmira {

// Reads the first sheet of a classic Excel workbook (.xls, BIFF) from cell A1.
// Every cell comes as text: numbers as a General cell shows them ("3", "2.5"),
// dates as "dd/MM/yyyy", blank cells "". Throws GelmiraError
// "<file> is not a readable Excel workbook: <reason>" for anything else.
// Trailing blank cells of a row and trailing blank rows are not kept. Texts of
// up to 8 000 characters are read whatever wrote the file; FreeXL cannot read a
// text that the file spreads over more than two records (some 16 000 Latin or
// 8 000 other characters).
TextTable readXls(const std::filesystem::path& file);

// Writes the table as the only sheet ("Sheet1") of a BIFF8 workbook, every
// non-empty cell a text cell; replaces an existing file atomically. Cell bytes
// that are not valid UTF-8 are taken as Windows-1252. Throws GelmiraError naming
// the file when it cannot be written or the table does not fit in a sheet
// (65 536 rows, 256 columns, 32 767 characters per cell); the old file is then kept.
void writeXls(const std::filesystem::path& file, const TextTable& table);

} // namespace gelmira

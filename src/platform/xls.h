#pragma once

#include "platform/text_table.h"

#include <filesystem>

namespace gelmira {

// Reads the first sheet (in the workbook's order, whichever is active) of an
// Excel 97-2003 workbook (.xls, BIFF8) from cell A1. Every cell comes as text:
// numbers as a General cell shows them ("3", "2.5"), dates as "dd/MM/yyyy"
// (with " hh:mm:ss" when the format shows a time; times alone "hh:mm:ss"),
// formulas as the result stored with them, booleans "TRUE"/"FALSE", errors as
// Excel names them ("#DIV/0!"), blank and empty text cells "". Throws
// GelmiraError "<file> is not a readable Excel workbook: <reason>" for anything
// else (damaged, cut short, password-protected, Excel 2007 or later, older than
// Excel 97). Trailing blank cells of a row and trailing blank rows are not kept.
TextTable readXls(const std::filesystem::path& file);

// Writes the table as the only sheet ("Sheet1") of a BIFF8 workbook, every
// non-empty cell a text cell; replaces an existing file atomically. Cell bytes
// that are not valid UTF-8 are taken as Windows-1252. Throws GelmiraError naming
// the file when it cannot be written or the table does not fit in a sheet
// (65 536 rows, 256 columns, 32 767 characters per cell); the old file is then kept.
void writeXls(const std::filesystem::path& file, const TextTable& table);

} // namespace gelmira

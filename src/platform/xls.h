#pragma once

#include "platform/text_table.h"

#include <filesystem>

namespace gelmira {

// Reads the first sheet of a classic Excel workbook (.xls, BIFF) from cell A1.
// Every cell comes as text: numbers as a General cell shows them ("3", "2.5"),
// dates as "dd/MM/yyyy", blank cells "". Throws GelmiraError
// "<file> is not a readable Excel workbook: <reason>" for anything else.
TextTable readXls(const std::filesystem::path& file);

// Writes the table as the only sheet of a BIFF8 workbook, every cell a text
// cell; replaces an existing file atomically. Throws GelmiraError naming the file.
void writeXls(const std::filesystem::path& file, const TextTable& table);

} // namespace gelmira

#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace gelmira {

// What we learn from the records of a workbook before FreeXL reads it.
struct WorkbookScan {
    // Why the file must not be handed to FreeXL; empty when it may.
    std::optional<std::string> problem;
    // Cells of the first sheet, by (row, column), that FreeXL does not show as
    // Excel does: formulas as the result Excel stored with them (FreeXL leaves
    // them empty), booleans as "TRUE" and "FALSE", error values as "#DIV/0!" ...
    std::map<std::pair<unsigned, unsigned>, std::string> cellTexts;
};

// Looks over the records of a workbook: the compound document opens, the
// workbook stream starts with a BOF record, every record lies within the
// stream, and every text of the records that FreeXL decodes (sheet names,
// fonts, number formats, labels, shared strings) lies within its record or
// its CONTINUE records. FreeXL trusts those lengths and reads past its buffers
// when they lie. A shared string spread over more than two records, which
// FreeXL decodes wrongly, is refused too.
WorkbookScan scanWorkbook(const std::filesystem::path& file);

// A number as a General cell shows it: whole numbers without decimals,
// otherwise up to 15 significant digits ("2.5", "0.333333333333333", "1E+20").
std::string generalNumber(double value);

} // namespace gelmira

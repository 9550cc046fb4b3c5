#pragma once

#include "platform/text_table.h"
#include "qc/qc_log.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gelmira {

// The target table QC_RefGrid (first sheet of QC_Target.xls): row 0 holds the
// column titles, rows 1 to 4 the targets of QC tubes 1 to 4. Columns 8 to 10
// are never compared; from column 11 on each title is the beginning of the
// test names it applies to.
inline constexpr size_t kFirstTargetColumn = 8;

// Called for every failed comparison that raises an out-of-range alert, with
// the target it failed against.
using OutOfRangeHandler = std::function<void(const std::string& target)>;

// Compares one cassette column's result (already cut before "+") with every
// target whose title begins the test name. A target "0" asks for exactly "0";
// any other target is a number (with "." as decimal separator) the result must
// reach. A result that is not digits only fails without an alert. Tube 3 is not
// compared here and always ends "OK". Returns the target and verdict of the
// last comparison; empty when no title matched.
// Throws ConversionError for a tube that is not a whole number or a target that
// is not a number.
QcVerdict compareQcColumn(const TextTable& QC_RefGrid, const std::string& testName,
                          const std::string& result, const std::string& QCTube,
                          const OutOfRangeHandler& onOutOfRange);

// Reads a target as a number, "." being the decimal separator.
// Throws ConversionError "'<text>' is not a valid floating point value".
double targetValue(const std::string& text);

// The qualitative settings: the workbook QC_Target_qual.xls (title row, tube
// rows with "+" or "-" from column 8 on) plus one last, hidden row holding for
// each test column the largest whole-number target of that column in QC_RefGrid.
struct QcSettings {
    TextTable grid;
    size_t maximaRow() const { return grid.rowCount() - 1; }
};

inline constexpr const char* kQcSettingsInvalidMessage = "Valeur différente de + ou - (A corriger)";

// Builds the settings from the qualitative workbook's table. Throws
// ConversionError when a tube cell of a test column of QC_RefGrid is not a
// whole number.
QcSettings qcSettingsFrom(TextTable qualitative, const TextTable& QC_RefGrid);

struct QcSettingsCell {
    size_t row;
    size_t column;
    bool operator==(const QcSettingsCell&) const = default;
};

// Tube cells of the test columns that hold neither "+" nor "-".
std::vector<QcSettingsCell> invalidQcSettingsCells(const QcSettings& settings);

// The target table with the settings applied: "+" takes the column's maximum,
// "-" gives "0"; other cells keep their values. The settings must be valid.
TextTable appliedQcSettings(const QcSettings& settings, TextTable QC_RefGrid);

// Reads QC_Target_qual.xls into settings (opening or reloading the panel).
QcSettings loadQcSettings(const std::filesystem::path& qualWorkbook, const TextTable& QC_RefGrid);

// Validates every cell; when one fails nothing changes and the invalid cells are
// returned. Otherwise writes the new targets to `targetWorkbook` (QC_Target.xls)
// and then into QC_RefGrid, and returns no cell.
std::vector<QcSettingsCell> saveQcSettings(const QcSettings& settings, TextTable& QC_RefGrid,
                                           const std::filesystem::path& targetWorkbook);

} // namespace gelmira

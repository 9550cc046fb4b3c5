/*
 * Compares cassette results with the target table, and builds that table from the qualitative +/-
 * settings. compareQcColumn scans the target columns against the QC tube's row and calls the
 * handler for each failing match. qcSettingsFrom appends a hidden row of column maxima, and
 * invalidQcSettingsCells must pass before appliedQcSettings turns "+" into that maximum and "-"
 * into "0".
 */
#include "qc/qc_targets.h"

#include "platform/errors.h"
#include "platform/string_list.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>

namespace gelmira {

namespace {

bool digitsOnly(const std::string& text) {
    return !text.empty() && isNumeric(text);
}

// The columns of the settings table as the workbook gave them: its widest row,
// the title row included (a workbook drops trailing blank cells, so a test
// column left blank in every tube row still counts), the hidden row left out.
size_t settingsColumnCount(const TextTable& grid) {
    size_t n = 0;
    // The last row is the hidden maxima row, so the loop stops before it.
    for (size_t r = 0; r + 1 < grid.rowCount(); ++r)
        n = std::max(n, grid.rows()[r].size());
    return n;
}

} // namespace

double targetValue(const std::string& text) {
    const std::string t = trim(text);
    double value = 0;
    const char* end = t.data() + t.size();
    // Only fixed format is read. After trimming, "2.5" reads, while "2,5" and "1e3" stop early at
    // the comma or the exponent; ptr then falls short of end, and the call throws.
    auto [ptr, ec] = std::from_chars(t.data(), end, value, std::chars_format::fixed);
    if (t.empty() || ec != std::errc() || ptr != end)
        throw ConversionError("'" + text + "' is not a valid floating point value");
    return value;
}

QcVerdict compareQcColumn(const TextTable& QC_RefGrid, const std::string& testName,
                          const std::string& result, const std::string& QCTube,
                          const OutOfRangeHandler& onOutOfRange) {
    QcVerdict verdict; // every column starts without target and verdict
    const size_t columns = QC_RefGrid.columnCount();
    if (columns <= kFirstTargetColumn)
        return verdict;
    const int tube = toInt(QCTube);
    for (size_t c = kFirstTargetColumn; c < columns; ++c) {
        // Columns 8 to 10 are never compared. For tube 3 they only set the verdict to "OK", so
        // tube 3 keeps an empty target.
        const bool descriptive = c <= 10;
        if (!descriptive && tube != 3) {
            const std::string& title = QC_RefGrid.cell(0, c);
            // Each matching title overwrites the verdict, so the last match wins, while the
            // handler runs for every failing match.
            if (!title.empty() && testName.starts_with(title)) {
                verdict.QCValue2 = tube >= 0 ? QC_RefGrid.cell(size_t(tube), c) : std::string();
                bool alert = false;
                // With target "0", a result of "0" is OK. Any other digit-only result is NOK with
                // an alert, and a non-digit result is NOK without one.
                if (verdict.QCValue2 == "0") {
                    alert = digitsOnly(result) && result != "0";
                    verdict.QCFlag2 = digitsOnly(result) && result == "0" ? "OK" : "NOK";
                } else {
                    // With target "2", a result of "1" gives NOK and an alert, and "3" gives OK.
                    // The && keeps targetValue from ever reading a non-digit result.
                    const bool reached =
                        digitsOnly(result) && targetValue(result) >= targetValue(verdict.QCValue2);
                    alert = digitsOnly(result) && !reached;
                    verdict.QCFlag2 = reached ? "OK" : "NOK";
                }
                if (alert && onOutOfRange)
                    onOutOfRange(verdict.QCValue2);
            }
        }
        if (descriptive && tube == 3)
            verdict.QCFlag2 = "OK";
    }
    return verdict;
}

QcSettings qcSettingsFrom(TextTable qualitative, const TextTable& QC_RefGrid) {
    QcSettings settings{std::move(qualitative)};
    // The appended empty row becomes maximaRow(), and it is filled only in the target columns.
    settings.grid.appendRow({});
    const size_t maximaRow = settings.maximaRow();
    for (size_t c = kFirstTargetColumn; c < QC_RefGrid.columnCount(); ++c) {
        // Because the maximum starts at 0, targets 0, 2, 5 and 0 give "5", and a column of all
        // zeros gives "0".
        int maximum = 0;
        for (size_t r = 1; r < QC_RefGrid.rowCount(); ++r)
            maximum = std::max(maximum, toInt(QC_RefGrid.cell(r, c)));
        settings.grid.setCell(maximaRow, c, std::to_string(maximum));
    }
    return settings;
}

std::vector<QcSettingsCell> invalidQcSettingsCells(const QcSettings& settings) {
    std::vector<QcSettingsCell> invalid;
    const size_t columns = settingsColumnCount(settings.grid);
    for (size_t c = kFirstTargetColumn; c < columns; ++c)
        for (size_t r = 1; r < settings.maximaRow(); ++r) {
            const std::string& v = settings.grid.cell(r, c);
            if (v != "+" && v != "-")
                invalid.push_back({r, c});
        }
    return invalid;
}

TextTable appliedQcSettings(const QcSettings& settings, TextTable QC_RefGrid) {
    const size_t columns = settingsColumnCount(settings.grid);
    for (size_t c = kFirstTargetColumn; c < columns; ++c)
        for (size_t r = 1; r < settings.maximaRow(); ++r) {
            const std::string& v = settings.grid.cell(r, c);
            if (v == "+")
                QC_RefGrid.setCell(r, c, settings.grid.cell(settings.maximaRow(), c));
            else if (v == "-")
                QC_RefGrid.setCell(r, c, "0");
        }
    return QC_RefGrid;
}

} // namespace gelmira

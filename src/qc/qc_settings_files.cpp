#include "platform/xls.h"
#include "qc/qc_targets.h"

namespace gelmira {

QcSettings loadQcSettings(const std::filesystem::path& qualWorkbook, const TextTable& QC_RefGrid) {
    return qcSettingsFrom(readXls(qualWorkbook), QC_RefGrid);
}

std::vector<QcSettingsCell> saveQcSettings(const QcSettings& settings, TextTable& QC_RefGrid,
                                           const std::filesystem::path& targetWorkbook) {
    std::vector<QcSettingsCell> invalid = invalidQcSettingsCells(settings);
    if (!invalid.empty())
        return invalid;
    TextTable targets = appliedQcSettings(settings, QC_RefGrid);
    // The file first: when it cannot be written, the targets in use stay as they are.
    writeXls(targetWorkbook, targets);
    QC_RefGrid = std::move(targets);
    return invalid;
}

} // namespace gelmira

/*
 * Builds alert texts for the monitoring workstation and drops them as Message.txt into its alert
 * folder, a share named from User_IP. Each write replaces the previous message.
 */
#include "qc/qc_alerts.h"

#include "platform/files.h"
#include "platform/housekeeping.h"

namespace gelmira {

std::filesystem::path alertFolder(const Settings& settings) {
    if (settings.User_IP.empty())
        return {};
    return settings.folder("\\\\" + settings.User_IP + "\\Alertes");
}

bool alertFolderReachable(const Settings& settings) {
    const std::filesystem::path folder = alertFolder(settings);
    std::error_code ec;
    // The error_code overload keeps a missing or unreachable share from throwing. The writeability
    // probe runs only after the folder is known to exist.
    return !folder.empty() && std::filesystem::is_directory(folder, ec) &&
           isDirectoryWriteable(folder);
}

void writeAlertFile(const std::filesystem::path& folder, const std::string& text) {
    // Written aside and renamed, so the monitoring side never reads half a message.
    writeFileAtomically(folder / "Message.txt", text + "\r\n");
}

std::string outOfRangeAlertText(const std::string& RDText, const CurrentResult& r,
                                const std::string& testName, const std::string& testResult,
                                const QcVerdict& verdict) {
    const std::string QCValue, QCFlag; // never set
    const std::string lines[] = {"QC out of range ! ",
                                 RDText,
                                 "Instr: " + r.IID,
                                 "Order ID: " + r.OID,
                                 " QC Lot: " + r.QCLot,
                                 " Kit ID: " + r.KID,
                                 " K7 lot: " + r.KLot,
                                 "Test Name: " + testName,
                                 "Test Res: " + cutBeforePlus(testResult),
                                 "QC Val: " + QCValue + verdict.QCValue2,
                                 "QC Flag: " + QCFlag + verdict.QCFlag2};
    std::string text;
    // Lines are joined with CR LF between them and none after the last one; writeAlertFile adds
    // the final line ending.
    for (const std::string& line : lines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

std::string reportAnnouncementText(const std::string& reportDate) {
    return "New QC Report " + reportDate + ".pdf generated.";
}

bool announceQcReport(const Settings& settings, const std::string& reportDate) {
    // An unset User_IP or an unreachable folder gives false without any write being attempted.
    if (!alertFolderReachable(settings))
        return false;
    writeAlertFile(alertFolder(settings), reportAnnouncementText(reportDate));
    return true;
}

bool writeAlertTest(const Settings& settings) {
    const std::filesystem::path folder = alertFolder(settings);
    std::error_code ec;
    // Unlike announceQcReport, this checks only that the folder exists, so a folder that refuses
    // new files makes writeAlertFile throw instead of returning false.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return false;
    writeAlertFile(folder, kAlertTestText);
    return true;
}

} // namespace gelmira

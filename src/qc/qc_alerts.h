#pragma once

#include "platform/settings.h"
#include "qc/qc_log.h"
#include "results/current_result.h"

#include <filesystem>
#include <string>

namespace gelmira {

// The monitoring workstation's alert folder "\\" + User_IP + "\Alertes" as a
// path of this platform; empty when no monitoring workstation is configured.
std::filesystem::path alertFolder(const Settings& settings);

// True when User_IP is set and its alert folder exists and takes new files.
bool alertFolderReachable(const Settings& settings);

// Replaces "Message.txt" in the folder with the text and CR LF.
// Throws GelmiraError naming the file when it cannot be written.
void writeAlertFile(const std::filesystem::path& folder, const std::string& text);

// The eleven lines (CR LF between them) for a failed QC comparison.
std::string outOfRangeAlertText(const std::string& RDText, const CurrentResult& result,
                                const std::string& testName, const std::string& testResult,
                                const QcVerdict& verdict);

// "New QC Report <date>.pdf generated."
std::string reportAnnouncementText(const std::string& reportDate);

// The text of the alert test, in the 8-bit code page of the files.
inline constexpr const char* kAlertTestText = "Valeur hors norme d\xE9tect\xE9"
                                              "e !";

// Announces a new QC report on the monitoring workstation when it is reachable.
// Returns whether the alert file was written.
bool announceQcReport(const Settings& settings, const std::string& reportDate);

// Writes the alert test text when the alert folder exists (no writability
// probe). Returns whether the alert file was written.
bool writeAlertTest(const Settings& settings);

} // namespace gelmira

#pragma once

#include "platform/output_record.h"
#include "platform/settings.h"
#include "platform/text_table.h"
#include "qc/email_settings.h"
#include "qc/qc_log.h"
#include "results/current_result.h"

#include <functional>
#include <string>

namespace gelmira {

// The red button "Check QC Error!!!" and the e-mail latch. The button shows on a
// QC failure when no monitoring workstation is configured (and on a failed
// screening-cell group); ErrorFlag allows one e-mail between two acknowledgements.
struct QcAlertState {
    bool redButtonShown = false;
    bool redButtonEnabled = false;
    bool ErrorFlag = false;
};

inline constexpr const char* kQcErrorButtonText = "Check QC Error!!!";

// The parts of the station the QC recording works with.
struct QcStation {
    const Settings& settings;
    const std::string& user;
    const EmailSettings& email;
    const TextTable& QC_RefGrid;
    QcAlertState& alert;
    // A message the operator must acknowledge (the station goes on).
    std::function<void(const std::string&)> report;
    // The red button shown (true) or hidden (false).
    std::function<void(bool)> redButtonChanged;
    // Where the alerts, e-mails and log records of the result being handled are
    // made, so that a retry never makes one twice; null: made directly.
    OutputRecord* outputs = nullptr;
};

// Shows the red button (once; later calls change nothing).
void showRedButton(QcStation& station);

// Hides the red button and re-arms the e-mail for the next failure.
void clearRedButton(QcStation& station);

// One failed comparison: the alert file on the reachable monitoring workstation,
// the line of "QC/QC_NOK_log.txt", and the red button when no monitoring
// workstation is configured.
void raiseOutOfRangeAlert(QcStation& station, const CurrentResult& result,
                          const std::string& RDText, const std::string& testName,
                          const std::string& testResult, const QcVerdict& verdict);

// After the comparisons of one cassette column: while the red button shows, the
// first step after an acknowledgement sends the e-mail alert (when email.txt
// exists) and sets ErrorFlag.
void redButtonStep(QcStation& station);

// Records the cassette of a QC result: for every column with a result, in order,
// the grade cut before "+", the target comparison with its alerts, the red-button
// step and one record appended to "QC/log.txt".
void recordQcResult(QcStation& station, CurrentResult& result);

} // namespace gelmira

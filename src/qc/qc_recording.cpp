/*
 * Turns a QC result into log records and alerts. recordQcResult walks the six cassette columns and
 * compares each graded one with the targets. For each failure, raiseOutOfRangeAlert writes the
 * monitoring alert and the NOK log line, and may show the red button. redButtonStep then allows
 * one e-mail per acknowledgement, latched by ErrorFlag until clearRedButton resets the alert
 * state.
 */
#include "qc/qc_recording.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"
#include "qc/qc_alerts.h"
#include "qc/qc_targets.h"
#include "qc/smtp_mail.h"

namespace gelmira {

namespace {

OutputRecord& outputsOf(QcStation& station) {
    return station.outputs ? *station.outputs : directOutputs();
}

void ensureQcFolder(const Settings& settings) {
    std::error_code ec;
    // The error_code overload keeps a failure here from throwing, and a folder that already exists
    // is not an error.
    std::filesystem::create_directories(settings.homeFile("QC"), ec);
}

} // namespace

void showRedButton(QcStation& station) {
    if (station.alert.redButtonShown)
        return;
    // Because of the early return above, the callback fires only when the button goes from hidden
    // to shown.
    station.alert.redButtonShown = true;
    if (station.redButtonChanged)
        station.redButtonChanged(true);
}

void clearRedButton(QcStation& station) {
    const bool wasShown = station.alert.redButtonShown;
    // Resetting the whole state also clears ErrorFlag, which re-arms the e-mail.
    station.alert = QcAlertState{};
    if (wasShown && station.redButtonChanged)
        station.redButtonChanged(false);
}

void raiseOutOfRangeAlert(QcStation& station, const CurrentResult& result,
                          const std::string& RDText, const std::string& testName,
                          const std::string& testResult, const QcVerdict& verdict) {
    if (alertFolderReachable(station.settings)) {
        try {
            outputsOf(station).once("alert", [&] {
                writeAlertFile(alertFolder(station.settings),
                               outOfRangeAlertText(RDText, result, testName, testResult, verdict));
            });
        } catch (const GelmiraError& e) {
            // The monitoring side is out of reach; the failure is still logged below.
            if (station.report)
                station.report(e.what());
        }
    }
    ensureQcFolder(station.settings);
    outputsOf(station).appendLine(
        station.settings.homeFile("QC/QC_NOK_log.txt"),
        outOfRangeLine(timeStampNow(), station.user, result, verdict.QCFlag2));
    // When a monitoring workstation is configured, its alert file takes the place of the red
    // button.
    if (station.settings.User_IP.empty())
        showRedButton(station);
}

void redButtonStep(QcStation& station) {
    QcAlertState& alert = station.alert;
    if (!alert.redButtonShown) {
        alert.redButtonEnabled = false;
        return;
    }
    alert.redButtonEnabled = true;
    if (alert.ErrorFlag)
        return;
    if (fileExists(station.settings.homeFile("email.txt"))) {
        outputsOf(station).once("mail", [&] {
            if (auto failure = sendQcAlertMail(station.email); failure && station.report)
                station.report(*failure);
        });
    }
    // This is set even when email.txt is missing or the send fails, so each acknowledgement allows
    // one attempt only.
    alert.ErrorFlag = true;
}

void recordQcResult(QcStation& station, CurrentResult& result) {
    // Computed once, so every column's record and alert carry the same date-time.
    const std::string RDText = withTwoDigitDay(rdText(result.RDT));
    for (int column = 1; column <= 6; ++column) {
        std::string& grade = result.ResTest[size_t(column - 1)];
        if (grade.empty())
            continue;
        // The grade is cut in place, so the result, the alert callback and the record below all
        // see the cut grade.
        grade = cutBeforePlus(grade);
        const std::string& testName = result.NomTest[size_t(column - 1)];
        const QcVerdict verdict = compareQcColumn(
            station.QC_RefGrid, testName, grade, result.QCTube, [&](const std::string& target) {
                raiseOutOfRangeAlert(station, result, RDText, testName, grade,
                                     QcVerdict{target, "NOK"});
            });
        redButtonStep(station);
        ensureQcFolder(station.settings);
        outputsOf(station).appendLine(station.settings.homeFile("QC/log.txt"),
                                      qcRecordLine(result, RDText, column, verdict));
    }
}

} // namespace gelmira

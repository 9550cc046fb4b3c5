/*
 * Runs the station's QC commands on its state. Each command builds a QcStation view of the state,
 * or calls the QC module with paths under the program folder, and sends messages and the red
 * button to the observer. The commands that read QC/log.txt tidy it first, so they see it sorted
 * and without repeated lines. Saving QC settings checks every cell and reports all the faulty ones
 * in one message.
 */
#include "app/qc_commands.h"

#include "app/pipeline.h"
#include "platform/files.h"
#include "qc/lot_archive.h"
#include "qc/qc_alerts.h"
#include "qc/screening_check.h"
#include "qc/smtp_mail.h"

#include <QDate>

namespace gelmira {

namespace {

std::filesystem::path qcLog(const StationState& state) {
    return state.settings.homeFile("QC/log.txt");
}

} // namespace

// Both callbacks capture state by reference, so a QcStation must not be used after its
// StationState is gone.
QcStation qcStation(StationState& state) {
    return QcStation{state.settings,
                     state.user,
                     state.email,
                     state.QC_RefGrid,
                     state.qcAlert,
                     [&state](const std::string& text) { state.report(text); },
                     [&state](bool shown) {
                         // With no observer the button change is dropped.
                         if (state.observer)
                             state.observer->qcErrorButtonChanged(shown);
                     }};
}

bool acknowledgeQcError(StationState& state) {
    // An empty user (after logoff) and "Unknown" (a confirm that matched no account) both count as
    // nobody logged in.
    if (state.user.empty() || state.user == "Unknown") {
        if (state.observer)
            state.observer->loginRequested();
        return false;
    }
    QcStation station = qcStation(state);
    clearRedButton(station);
    return true;
}

void checkScreeningCells(StationState& state) {
    // Tidied first so the check reads a sorted log with no repeated lines.
    tidyQcLog(state);
    if (checkScreeningCells(qcLog(state))) {
        QcStation station = qcStation(state);
        showRedButton(station);
    }
}

void archiveLot(StationState& state, const std::string& lot) {
    // Tidied first so the archive move sees each record once.
    tidyQcLog(state);
    archiveLot(qcLog(state), lot, state.settings.home);
}

void archiveOld(StationState& state) {
    tidyQcLog(state);
    archiveOld(qcLog(state), QDate::currentDate(), state.settings.home);
}

void sendAlertTest(StationState& state) {
    writeAlertTest(state.settings);
}

void announceQcReport(StationState& state, const std::string& reportDate) {
    announceQcReport(state.settings, reportDate);
}

void sendExpiredLotMail(StationState& state) {
    // Without email.txt the command does nothing and reports nothing.
    if (!fileExists(state.settings.homeFile("email.txt")))
        return;
    // An empty Arch_Lot passes an empty path instead of a file under the program folder.
    const std::filesystem::path report =
        state.Arch_Lot.empty() ? std::filesystem::path() : state.settings.homeFile(state.Arch_Lot);
    // A failure comes back as text and goes to the operator instead of being thrown.
    if (auto failure = sendExpiredLotMail(state.email, report))
        state.report(*failure);
}

std::string invalidQcSettingsMessage(const QcSettings& settings,
                                     const std::vector<QcSettingsCell>& invalid) {
    // One message for all the cells at fault, each named by its tube (the
    // label column) and its test (the title row), so the operator can find
    // them all at once.
    std::string text = kQcSettingsInvalidMessage;
    for (const QcSettingsCell& cell : invalid) {
        // Column 1 is the label column B of the target table.
        std::string tube = settings.grid.cell(cell.row, 1);
        if (tube.empty())
            tube = "row " + std::to_string(cell.row + 1);
        // Row 0 holds the test titles.
        std::string test = settings.grid.cell(0, cell.column);
        if (test.empty())
            test = "column " + std::to_string(cell.column + 1);
        // One line per faulty cell, in the order given.
        text += "\n" + tube + ": " + test;
    }
    return text;
}

QcSettings openQcSettings(StationState& state) {
    // Reads the qualitative table, while a save writes QC_Target.xls, so the two files differ.
    return loadQcSettings(state.settings.homeFile("QC_Target_qual.xls"), state.QC_RefGrid);
}

std::vector<QcSettingsCell> saveQcSettings(StationState& state, const QcSettings& settings) {
    std::vector<QcSettingsCell> invalid =
        saveQcSettings(settings, state.QC_RefGrid, state.settings.homeFile("QC_Target.xls"));
    // A refused save is reported here as well as returned, so the caller needs no message of its
    // own.
    if (!invalid.empty())
        state.report(invalidQcSettingsMessage(settings, invalid));
    return invalid;
}

} // namespace gelmira

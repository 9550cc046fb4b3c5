#pragma once

#include "app/station_state.h"
#include "qc/qc_recording.h"
#include "qc/qc_targets.h"

#include <string>
#include <vector>

namespace gelmira {

// The QC commands of the station, each run through Station::runOnState.

// The QC parts of the station state, with messages and the red button going
// to the observer.
QcStation qcStation(StationState& state);

// The red button "Check QC Error!!!" (also run after every login): with nobody
// logged in, asks for the login and changes nothing; otherwise hides the red
// button and re-arms the e-mail alert. Returns true when acknowledged (the
// window then opens the QC audit view).
bool acknowledgeQcError(StationState& state);

// The screening-cell check of "QC/log.txt"; a failed group shows the red button.
void checkScreeningCells(StationState& state);

// Moves the lot's records from "QC/log.txt" into its archive in the program's folder.
void archiveLot(StationState& state, const std::string& lot);

// Moves the records older than the cut-off into the month archive.
void archiveOld(StationState& state);

// Writes the alert test text on the monitoring workstation.
void sendAlertTest(StationState& state);

// Announces a written QC report on the monitoring workstation.
void announceQcReport(StationState& state, const std::string& reportDate);

// The expired-lot e-mail with the report named by Arch_Lot, when email.txt exists.
void sendExpiredLotMail(StationState& state);

// "Set QC": the qualitative targets of "QC_Target_qual.xls" with the column maxima.
QcSettings openQcSettings(StationState& state);

// "Save" of the QC settings: when cells hold neither "+" nor "-", one message
// "Valeur différente de + ou - (A corriger)" lists them all, they are returned,
// and nothing is saved; otherwise QC_Target.xls and QC_RefGrid take the new
// targets.
std::vector<QcSettingsCell> saveQcSettings(StationState& state, const QcSettings& settings);

// The message of a refused save: the fixed text, then one line "<tube>: <test>"
// for each cell at fault.
std::string invalidQcSettingsMessage(const QcSettings& settings,
                                     const std::vector<QcSettingsCell>& invalid);

} // namespace gelmira

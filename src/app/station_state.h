#pragma once

#include "app/accounts.h"
#include "app/station_observer.h"
#include "platform/settings.h"
#include "platform/stop_request.h"
#include "platform/text_table.h"
#include "qc/email_settings.h"
#include "qc/qc_log.h"
#include "qc/qc_recording.h"
#include "results/current_result.h"

#include <array>
#include <filesystem>
#include <string>

namespace gelmira {

// Everything the running program knows, owned by the station and used on its
// thread only. The hand-over points of app/pipeline.h work on it.
struct StationState {
    Settings settings;
    bool colorLog = false; // fixed at start-up from color_log

    std::filesystem::path currentResultFile;
    CurrentResult current;
    LisWorkList workList;

    TextTable QC_RefGrid;    // QC_Target.xls
    TextTable Sort_Pic_grid; // Sort_Pic.xls, loaded when Sort_Letter is "YES"
    std::string sort_letter; // of the last patient picture; carries over to the next

    std::string user;    // the operator; empty when nobody is logged in
    Accounts accounts;   // users.ini, read at start-up
    EmailSettings email; // email.txt, read at start-up when present

    QcAlertState qcAlert; // the red button "Check QC Error!!!" and the e-mail latch
    std::string Arch_Lot; // the last expired-lot report, attached to its e-mail
    // The audit view's row banding: true while rows take the caption colour;
    // carries over from one opening of the view to the next.
    bool couleurligneCaption = false;
    // The QC log is tidied in the first tick that records no QC cassette, and
    // before a command reads it: a run of QC cassettes then costs one rewrite
    // of a big log, not one each. Untidy at start, as a stop may have come
    // between a recording and its tidying.
    bool qcLogUntidy = true;
    unsigned qcCassettesRecorded = 0;
    QcLogTidyCache qcLogTidy; // makes the tidying a merge of the new records

    // The six folder lamps (indexed by FolderLamp) and the instance number
    // taken from the executable's name; kept from tick to tick.
    std::array<LampState, 6> lamps;
    int applinumber = 0;

    // Set to stop after the result being handled; the rest of the tick is skipped.
    StopRequest stop;

    StationObserver* observer = nullptr;
    void report(const std::string& text) const {
        if (observer)
            observer->message(text);
    }
};

} // namespace gelmira

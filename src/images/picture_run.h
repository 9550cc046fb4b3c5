#pragma once

#include "platform/output_record.h"
#include "platform/settings.h"
#include "platform/text_table.h"
#include "results/current_result.h"

#include <QDate>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gelmira {

// What one picture run needs besides the cassette itself.
struct PictureRunContext {
    const Settings& settings;
    bool colorLog = false;      // the diagnostic colour logs, fixed at start-up
    std::string resultFileName; // the result file being handled, without its folder
    const TextTable& sortTable; // Sort_Pic.xls
    std::string& sortLetter;    // carries over from one picture to the next
    // The QC recording of a filed QC picture.
    std::function<void()> recordQc = nullptr;
    QDate today = QDate::currentDate(); // names the per-day folders
    // Where the picture log lines are made, so that a retry never makes one
    // twice; null: made directly.
    OutputRecord* outputs = nullptr;
};

// Composes the picture of the cassette `current` describes and files it: a QC
// picture into QCDest/<IID> followed by the QC recording, a patient picture
// into ImageDest (flat, with the resizing step, or per day), with a "to check"
// copy when the result was not validated automatically. Returns the picture
// files written, as absolute paths; empty when there was no photograph.
std::vector<std::filesystem::path> composeAndFilePicture(CurrentResult& current,
                                                         PictureRunContext& context);

} // namespace gelmira

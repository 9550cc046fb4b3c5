/*
 * Moves QC records out of the log into an archive file, either by lot text or by age. Both go
 * through one routine that splits the log, appends to the archive and then rewrites the log. The
 * selection predicate runs before anything is written, so a throwing predicate leaves both files
 * as they were.
 */
#include "qc/lot_archive.h"

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qc/qc_log.h"

#include <functional>

namespace gelmira {

namespace {

// Splits the log into the lines that move and those that stay, appends the
// moving ones to the archive and then rewrites the log. The archive is written
// first: should the log then fail, the lines are in both places, never in none.
void moveLines(const std::filesystem::path& logFile, const std::filesystem::path& archive,
               const std::function<bool(const std::string&)>& moves) {
    QcLogFile log = readQcLogFile(logFile);
    std::vector<std::string> moving, staying;
    for (const std::string& line : log.lines) {
        // Empty lines are dropped, so a rewritten log no longer contains them. Title lines always
        // stay in the log.
        if (line.empty())
            continue;
        if (!isQcLogTitleLine(line) && moves(line))
            moving.push_back(line);
        else
            staying.push_back(line);
    }
    std::string archived = fileExists(archive) ? readFileBytes(archive) : std::string();
    // CR LF is added only when the existing archive lacks a final line break, so the appended
    // lines start on a line of their own.
    if (!archived.empty() && !archived.ends_with('\n') && !archived.ends_with('\r'))
        archived += "\r\n";
    writeFileAtomically(archive, archived + joinLinesCrLf(moving));
    if (moving.empty())
        return;
    log.lines = std::move(staying);
    writeQcLogFile(logFile, log);
}

} // namespace

std::filesystem::path lotArchiveFile(const std::filesystem::path& folder, const std::string& lot) {
    return folder / safeFileName("QC_Archive-Lot_" + lot + ".log");
}

std::filesystem::path archiveLot(const std::filesystem::path& log, const std::string& lot,
                                 const std::filesystem::path& archiveFolder) {
    if (lot.empty())
        throw GelmiraError("No QC lot given");
    const std::filesystem::path archive = lotArchiveFile(archiveFolder, lot);
    moveLines(log, archive,
              [&lot](const std::string& line) { return line.find(lot) != std::string::npos; });
    return archive;
}

QDate archiveCutOff(const QDate& today) {
    // Example: today 15/2/2024 gives 1/2/2024 and then 1/10/2023. A record of 30/9/2023 moves; one
    // of 1/10/2023 stays.
    return QDate(today.year(), today.month(), 1).addMonths(-4);
}

std::filesystem::path ageArchiveFile(const std::filesystem::path& folder, const QDate& cutOff) {
    return folder / (std::to_string(cutOff.month()) + "_" + std::to_string(cutOff.year()) + ".txt");
}

std::filesystem::path archiveOld(const std::filesystem::path& log, const QDate& today,
                                 const std::filesystem::path& archiveFolder) {
    const QDate cutOff = archiveCutOff(today);
    const std::filesystem::path archive = ageArchiveFile(archiveFolder, cutOff);
    moveLines(log, archive, [&cutOff](const std::string& line) {
        // The date is the text before the first blank, or the whole line when there is none.
        const std::string datePart = line.substr(0, line.find(' '));
        const QDateTime date = parseTimeStamp(datePart);
        if (!date.isValid())
            throw ConversionError("'" + datePart + "' is not a valid date");
        return date.date() < cutOff;
    });
    return archive;
}

} // namespace gelmira

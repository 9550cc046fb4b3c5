/*
 * Builds the LIS upload file for the interpreted result from the work list and the current result,
 * then empties the work list.
 */
#include "app/pipeline.h"
#include "lis/lis_upload.h"

#include <QDateTime>

namespace gelmira {

void uploadResultToLis(StationState& state) {
    const Settings& s = state.settings;
    if (s.InfoToLis.empty())
        return;
    // Pictures are looked for in ResizedImageDest when it is set, otherwise in ImageDest.
    const LisUploadPaths paths{
        .pictureFolder = s.folder(s.ResizedImageDest.empty() ? s.ImageDest : s.ResizedImageDest),
        .infoToLis = s.folder(s.InfoToLis),
        .prefix = s.InfoToLisPrefix,
        .pictureLog = s.homeFile("Glims_log.xls"),
        .logFile = s.homeFile("log.txt")};
    CurrentResult& current = state.current;
    LisUploadResult upload = writeLisUpload(state.workList, current.OID, current.RDTtemp,
                                            current.jnum, paths, QDateTime::currentDateTime());
    // KID takes the upload's first key only when one was written; otherwise it keeps its value.
    if (!upload.firstKey.empty())
        current.KID = upload.firstKey;
    // Cleared after the upload, so the next result's walk starts with an empty list.
    state.workList.clear();
}

} // namespace gelmira

/*
 * Passes one cassette to the picture module, with settings, colour log, result file name and sort
 * data taken from the station state.
 */
#include "app/pipeline.h"
#include "images/picture_run.h"

namespace gelmira {

std::vector<std::filesystem::path> composeAndFileCassette(StationState& state,
                                                          OutputRecord& outputs) {
    PictureRunContext context{state.settings, state.colorLog,
                              state.currentResultFile.filename().string(), state.Sort_Pic_grid,
                              state.sort_letter};
    // The QC recording runs as a callback that shares the picture's OutputRecord, so both write
    // through one record.
    context.recordQc = [&state, &outputs] { recordQcCassette(state, outputs); };
    context.outputs = &outputs;
    return composeAndFilePicture(state.current, context);
}

} // namespace gelmira

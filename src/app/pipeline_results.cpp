#include "app/pipeline.h"
#include "platform/files.h"
#include "results/interpreter.h"
#include "results/rebuild.h"

namespace gelmira {

void rebuildAcceptedFile(StationState& state, const std::filesystem::path& file) {
    if (auto cassette = rebuildResultFile(file, state.settings))
        state.current.rebuiltK7 = *cassette;
}

void interpretAcceptedFile(StationState& state, const std::filesystem::path& file,
                           const std::function<void()>& composeCassette) {
    if (state.observer)
        state.observer->interpretationLampChanged(true);
    Interpreter walk(WalkOptions::from(state.settings, state.colorLog), state.current,
                     state.workList, composeCassette);
    // On an error the lamp stays lit: the file was not handled to its end.
    walk.walk(readLines(file), file.filename().string());
    if (state.observer)
        state.observer->interpretationLampChanged(false);
}

} // namespace gelmira

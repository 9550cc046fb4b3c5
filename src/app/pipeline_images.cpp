#include "app/pipeline.h"

namespace gelmira {

std::vector<std::filesystem::path> composeAndFileCassette(StationState&) { return {}; }

} // namespace gelmira

#include "app/pipeline.h"

namespace gelmira {

void rebuildAcceptedFile(StationState&, const std::filesystem::path&) {}

void interpretAcceptedFile(StationState&, const std::filesystem::path&) {}

} // namespace gelmira

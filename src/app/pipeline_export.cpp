#include "app/pipeline.h"

namespace gelmira {

void exportScreens(StationState&) {}

} // namespace gelmira

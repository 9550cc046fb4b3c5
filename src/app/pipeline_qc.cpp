#include "app/pipeline.h"

namespace gelmira {

void recordQcCassette(StationState&) {}

void tidyQcLog(StationState&) {}

} // namespace gelmira

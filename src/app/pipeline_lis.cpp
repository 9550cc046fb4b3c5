#include "app/pipeline.h"

namespace gelmira {

void uploadResultToLis(StationState&) {}

} // namespace gelmira

// Any line of a QC log splits into as many fields as it has raw spans, each
// span in order inside the line; the view-saved form of those fields splits
// back into the same fields.

#include "qc/qc_log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gelmira;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    if (line.find_first_of("\r\n") != std::string_view::npos)
        return 0; // one line at a time, as the log is read
    const std::vector<std::string> fields = splitQcLogLine(line);
    const auto spans = qcLogFieldSpans(line);
    if (spans.size() != fields.size())
        std::abort();
    size_t previousEnd = 0;
    for (const auto& [begin, end] : spans) {
        if (begin < previousEnd || end < begin || end > line.size())
            std::abort();
        previousEnd = end;
    }
    if (splitQcLogLine(viewSavedLine(fields)) != fields)
        std::abort();
    isQcLogTitleLine(line);
    return 0;
}

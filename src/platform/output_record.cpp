/*
 * Makes each output at once and unconditionally, ignoring the names, patterns and bytes that retry
 * bookkeeping would use. directOutputs hands out one shared instance, created on first use.
 */
#include "platform/output_record.h"

#include "platform/log_file.h"

namespace gelmira {

void OutputRecord::appendLine(const std::filesystem::path& log, std::string_view line) {
    logLine(log, line);
}

void OutputRecord::once(std::string_view, const std::function<void()>& make) {
    make();
}

void OutputRecord::createOnce(std::string_view, const std::filesystem::path&, std::string_view,
                              std::string_view, const std::function<void()>& create) {
    create();
}

OutputRecord& directOutputs() {
    static OutputRecord direct;
    return direct;
}

} // namespace gelmira

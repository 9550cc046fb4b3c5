#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace gelmira {

// The outputs of one result that must not be made twice when its handling is
// tried again after an error, an outage or a kill: log lines, alert messages,
// e-mails, upload files. The modules make them through this interface; this
// base class makes every one of them at once, as a result handled by hand needs.
class OutputRecord {
public:
    virtual ~OutputRecord() = default;

    // Appends the line and CR LF to the log (as logLine does).
    virtual void appendLine(const std::filesystem::path& log, std::string_view line);

    // An output that cannot be looked up afterwards (an e-mail, a message file
    // replaced in place). A retry skips it once it has completed; one cut short
    // is made again, so it happens at least once.
    virtual void once(std::string_view what, const std::function<void()>& make);

    // A new file that `create` writes with exactly `bytes` under a name of its
    // choosing in `folder`. When an attempt was cut short right after creating
    // it, a file of `folder` matching `pattern` with these bytes counts as made.
    virtual void createOnce(std::string_view what, const std::filesystem::path& folder,
                            std::string_view pattern, std::string_view bytes,
                            const std::function<void()>& create);
};

// The record that makes everything at once.
OutputRecord& directOutputs();

} // namespace gelmira

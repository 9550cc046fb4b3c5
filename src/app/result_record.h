#pragma once

#include "app/result_handling.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// The intake's record of one working copy, kept in a small file beside it and
// rewritten whole (aside, synced, renamed) at every change: the record check's
// verdict, whether the copy was rebuilt, when the result was taken, the values
// it started from, its data errors so far, why it waits, and every output made
// for it. Outputs are counted in the order an attempt makes them, which is the
// same in every attempt. A log line is noted before it is appended, so after a
// kill the line is looked for in its log rather than appended again; an upload
// file likewise; an e-mail or a message file cut short is made again.
class ResultRecord : public ResultProgress {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // Loads the record at `file`; a missing one starts a new record of a result
    // taken at `now`.
    ResultRecord(std::filesystem::path file, TimePoint now);

    std::optional<ResultVerdict> verdict() const override { return verdict_; }
    void setVerdict(ResultVerdict verdict) override;
    bool rebuilt() const override { return rebuilt_; }
    void setRebuilt() override;
    bool waitForPhotographs() const override;
    void beginAttempt(StationState& state) override;

    void appendLine(const std::filesystem::path& log, std::string_view line) override;
    void once(std::string_view what, const std::function<void()>& make) override;
    void createOnce(std::string_view what, const std::filesystem::path& folder,
                    std::string_view pattern, std::string_view bytes,
                    const std::function<void()>& create) override;

    // How long a missing photograph is waited for after the result was taken.
    static constexpr std::chrono::minutes kPhotographWait{2};

    TimePoint taken() const { return taken_; }
    int dataErrors() const { return dataErrors_; }
    const std::string& reason() const { return reason_; }
    // The attempt ended on an error: a data error counts, any other does not.
    void attemptFailed(const std::string& reason, bool dataError);
    // The name under which the result goes to Failed/, chosen once.
    const std::string& failedAs() const { return failedAs_; }
    void setFailedAs(const std::string& name);
    // The one line that closes the result's handling, appended once.
    void finalLine(const std::filesystem::path& log, const std::string& line);
    // Writes the record (also when nothing changed).
    void save();

    // The reason stored in a record file, without loading the rest.
    static std::string reasonIn(const std::filesystem::path& file);

private:
    struct Output {
        bool done = false;
        std::string what;             // "line", "alert", "mail", "upload" ...
        std::filesystem::path target; // the log or folder
        std::string text;             // the line, or the upload's bytes
    };
    Output* recorded(size_t index, std::string_view what, const std::filesystem::path& target);
    void load();

    std::filesystem::path file_;
    TimePoint now_;
    TimePoint taken_;
    std::optional<ResultVerdict> verdict_;
    bool rebuilt_ = false;
    bool carried_ = false;
    std::string sortLetter_, k7Type_, previousK7num_;
    int dataErrors_ = 0;
    std::string reason_;
    std::string failedAs_;
    Output final_;
    std::vector<Output> outputs_;
    size_t next_ = 0; // the next output of this attempt
};

} // namespace gelmira

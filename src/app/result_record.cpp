/*
 * Keeps the intake's record of one working copy as a text file of one tab-separated field per
 * line. It uses that record to make each output of an attempt at most once across kills and
 * retries. load parses the lines, and every change calls save, which writes the whole record anew.
 * Outputs are matched by position: next_ counts the current attempt's outputs, beginAttempt resets
 * it, and recorded reuses an entry only when its kind and target agree. Each output is saved as
 * pending before it is made and as done after it, so a rerun skips it, finds it in its log or
 * folder, or makes it again.
 */
#include "app/result_record.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/log_file.h"

#include <sstream>

namespace gelmira {

namespace fs = std::filesystem;

namespace {

// Record fields are one line each; tabs separate the parts of an output.
std::string escaped(std::string_view text) {
    // Percent-encoding keeps a value on one line and free of tabs. '%' itself is encoded so that
    // unescaped can tell it from an encoded byte; for example, "a\tb%" becomes "a%09b%25".
    std::string out;
    for (char c : text) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '\t':
            out += "%09";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' with two characters after it is read as a hexadecimal byte, so "%0A" gives a
        // newline. A '%' nearer the end is kept as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        // A length of npos takes the rest of the line. A line without tabs, even an empty one,
        // gives one part, so parts[0] always exists in load.
        parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        if (tab == std::string::npos)
            return parts;
        start = tab + 1;
    }
}

const char* verdictName(ResultVerdict verdict) {
    switch (verdict) {
    case ResultVerdict::Accepted:
        return "accepted";
    case ResultVerdict::NoResult:
        return "no-result";
    case ResultVerdict::Corrupt:
        return "corrupt";
    }
    return "";
}

// A log that cannot be read counts as not holding the line.
bool logHoldsLine(const fs::path& log, const std::string& line) {
    try {
        for (const std::string& held : readLines(log))
            if (held == line)
                return true;
    } catch (const GelmiraError&) {
    }
    return false;
}

// Only a file matching the pattern with exactly these bytes counts. The size is compared first so
// that files of another length are never read, and an unreadable file is passed over.
bool folderHoldsFile(const fs::path& folder, std::string_view pattern, std::string_view bytes) {
    for (const fs::path& file : listFiles(folder, pattern)) {
        std::error_code ec;
        if (fs::file_size(file, ec) != bytes.size() || ec)
            continue;
        try {
            if (readFileBytes(file) == bytes)
                return true;
        } catch (const GelmiraError&) {
        }
    }
    return false;
}

} // namespace

ResultRecord::ResultRecord(fs::path file, TimePoint now)
    : file_(std::move(file)), now_(now), taken_(now) {
    // Without a file, the record starts empty and taken at now. Nothing is written until the first
    // change, so a restart before then starts again from a new now.
    if (fileExists(file_))
        load();
}

void ResultRecord::load() {
    std::string bytes = readFileBytes(file_);
    std::istringstream in(bytes);
    std::string line;
    // Unknown keys, and carried, final or output lines with too few parts, are ignored. A
    // non-numeric taken or data-errors value throws from stoll or stoi.
    while (std::getline(in, line)) {
        const std::vector<std::string> parts = splitTabs(line);
        const std::string& key = parts[0];
        const std::string value = parts.size() > 1 ? unescaped(parts[1]) : std::string();
        if (key == "taken") {
            taken_ = TimePoint(std::chrono::milliseconds(std::stoll(value)));
        } else if (key == "verdict") {
            for (auto v :
                 {ResultVerdict::Accepted, ResultVerdict::NoResult, ResultVerdict::Corrupt})
                if (value == verdictName(v))
                    verdict_ = v;
        } else if (key == "rebuilt") {
            rebuilt_ = true;
        } else if (key == "carried" && parts.size() >= 4) {
            carried_ = true;
            sortLetter_ = unescaped(parts[1]);
            k7Type_ = unescaped(parts[2]);
            previousK7num_ = unescaped(parts[3]);
        } else if (key == "data-errors") {
            dataErrors_ = std::stoi(value);
        } else if (key == "reason") {
            reason_ = value;
        } else if (key == "failed-as") {
            failedAs_ = value;
        } else if (key == "final" && parts.size() >= 4) {
            final_ = Output{parts[1] == "done", "final", unescaped(parts[2]), unescaped(parts[3])};
        } else if (key == "output" && parts.size() >= 5) {
            Output output;
            output.done = parts[1] == "done";
            output.what = unescaped(parts[2]);
            output.target = unescaped(parts[3]);
            output.text = unescaped(parts[4]);
            outputs_.push_back(std::move(output));
        }
    }
}

void ResultRecord::save() {
    std::string text;
    text += "taken\t" +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(taken_.time_since_epoch())
                    .count()) +
            "\n";
    if (verdict_)
        text += std::string("verdict\t") + verdictName(*verdict_) + "\n";
    if (rebuilt_)
        text += "rebuilt\n";
    if (carried_)
        text += "carried\t" + escaped(sortLetter_) + "\t" + escaped(k7Type_) + "\t" +
                escaped(previousK7num_) + "\n";
    // Fields at their default are left out, and load leaves them at their defaults, so nothing is
    // lost on the round trip.
    if (dataErrors_)
        text += "data-errors\t" + std::to_string(dataErrors_) + "\n";
    if (!reason_.empty())
        text += "reason\t" + escaped(reason_) + "\n";
    if (!failedAs_.empty())
        text += "failed-as\t" + escaped(failedAs_) + "\n";
    if (!final_.what.empty())
        text += std::string("final\t") + (final_.done ? "done" : "pending") + "\t" +
                escaped(final_.target.string()) + "\t" + escaped(final_.text) + "\n";
    for (const Output& output : outputs_)
        text += std::string("output\t") + (output.done ? "done" : "pending") + "\t" +
                escaped(output.what) + "\t" + escaped(output.target.string()) + "\t" +
                escaped(output.text) + "\n";
    writeFileAtomically(file_, text);
}

// Looks only for the reason line, skipping the seven characters of "reason\t". A missing or
// unreadable record gives an empty reason.
std::string ResultRecord::reasonIn(const fs::path& file) {
    try {
        std::istringstream in(readFileBytes(file));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("reason\t", 0) == 0)
                return unescaped(line.substr(7));
    } catch (const GelmiraError&) {
    }
    return {};
}

void ResultRecord::setVerdict(ResultVerdict verdict) {
    verdict_ = verdict;
    save();
}

void ResultRecord::setRebuilt() {
    rebuilt_ = true;
    save();
}

bool ResultRecord::waitForPhotographs() const {
    // now_ is fixed when the record is built, so the answer holds for the object's life. For
    // example, a result taken at t and loaded at t plus 90 seconds still waits, but one loaded at
    // t plus 2 minutes does not.
    return now_ < taken_ + kPhotographWait;
}

void ResultRecord::beginAttempt(StationState& state) {
    next_ = 0;
    // The first attempt stores the starting values, and every later attempt restores them into
    // state. A retry therefore starts from the same sort letter, cassette type and previous
    // cassette number as the first attempt.
    if (!carried_) {
        carried_ = true;
        sortLetter_ = state.sort_letter;
        k7Type_ = state.current.K7Type;
        previousK7num_ = state.current.previousK7num;
        save();
        return;
    }
    state.sort_letter = sortLetter_;
    state.current.K7Type = k7Type_;
    state.current.previousK7num = previousK7num_;
}

void ResultRecord::setFailedAs(const std::string& name) {
    failedAs_ = name;
    save();
}

void ResultRecord::finalLine(const fs::path& log, const std::string& line) {
    // The log is searched for the stored text of a pending final line, not for the line now given.
    if (final_.done || (!final_.what.empty() && logHoldsLine(log, final_.text)))
        return;
    final_ = Output{false, "final", log, line};
    save();
    // Pending is saved before the line is logged and done after it, so a kill between the two is
    // settled by searching the log.
    logLine(log, line);
    final_.done = true;
    save();
}

void ResultRecord::attemptFailed(const std::string& reason, bool dataError) {
    reason_ = reason;
    if (dataError)
        ++dataErrors_;
    save();
}

ResultRecord::Output* ResultRecord::recorded(size_t index, std::string_view what,
                                             const fs::path& target) {
    if (index >= outputs_.size())
        return nullptr;
    Output& output = outputs_[index];
    // An attempt that went another way than the first makes its own outputs.
    if (output.what != what || output.target != target)
        return nullptr;
    return &output;
}

void ResultRecord::appendLine(const fs::path& log, std::string_view line) {
    // Each call takes the next position, whether or not anything is written.
    const size_t index = next_++;
    if (Output* output = recorded(index, "line", log)) {
        if (output->done)
            return;
        // Cut short: the line may have reached its log before the kill.
        if (logHoldsLine(log, output->text)) {
            output->done = true;
            save();
            return;
        }
        output->text = std::string(line);
        save();
        logLine(log, line);
        output->done = true;
        return;
    }
    // Dropping everything from this index on discards outputs recorded by an attempt that went
    // another way here.
    outputs_.resize(index);
    outputs_.push_back({false, "line", log, std::string(line)});
    save();
    logLine(log, line);
    // Noted as done with the next change; a kill before that finds the line.
    outputs_[index].done = true;
}

void ResultRecord::once(std::string_view what, const std::function<void()>& make) {
    const size_t index = next_++;
    Output* output = recorded(index, what, {});
    if (output && output->done)
        return;
    if (!output) {
        outputs_.resize(index);
        outputs_.push_back({false, std::string(what), {}, {}});
        save();
    }
    // make runs again for a pending entry left by a kill, since nothing shows whether it finished.
    // If make throws, the entry stays pending.
    make();
    outputs_[index].done = true;
    save();
}

void ResultRecord::createOnce(std::string_view what, const fs::path& folder,
                              std::string_view pattern, std::string_view bytes,
                              const std::function<void()>& create) {
    const size_t index = next_++;
    Output* output = recorded(index, what, folder);
    if (output && output->done)
        return;
    // A pending entry whose file is found in the folder was created before a kill, so it is only
    // marked done.
    if (output && folderHoldsFile(folder, pattern, bytes)) {
        output->done = true;
        save();
        return;
    }
    if (!output) {
        outputs_.resize(index);
        outputs_.push_back({false, std::string(what), folder, {}});
        save();
    }
    // If create throws, the entry stays pending and the next attempt looks in the folder first.
    create();
    outputs_[index].done = true;
    save();
}

} // namespace gelmira

#pragma once

#include "platform/settings.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gelmira {

// Where results wait and fail, under the program's folder: the working copies
// of instrument pass p in Work/<p>, with their records beside them (hidden
// files), and the results that failed in Failed/, each with its reason in a
// hidden file beside it.
std::filesystem::path workFolder(const Settings& settings, int pass);
std::filesystem::path failedFolder(const Settings& settings);

// The hidden files that go with a working copy or a failed result.
std::filesystem::path recordFileOf(const std::filesystem::path& workingCopy);
std::filesystem::path originalFileOf(const std::filesystem::path& workingCopy);
std::filesystem::path reasonFileOf(const std::filesystem::path& failedResult);

// The instrument passes of the intake, 1-based: one per configured instrument,
// or the one pass over Source. Each has its result folder as configured.
struct IntakePass {
    int number;
    std::string Source;
    std::string Images_Source;
};
std::vector<IntakePass> intakePasses(const Settings& settings);

// A result that waits or failed, with the reason the operator is shown.
struct QueuedResult {
    std::string name;
    std::string reason;
    std::filesystem::path file;
};

struct ResultQueue {
    std::vector<QueuedResult> waiting; // in the source folders, or working copies
    std::vector<QueuedResult> failed;  // in Failed/
};

// What waits and what failed, read from the folders without changing anything.
ResultQueue listResultQueue(const Settings& settings);

// True for a file name in Dest or Dest2 that may be the copy of a result that
// waits or failed (its name, or its name numbered "_2", "_3" ...).
bool isCopyOfQueued(const ResultQueue& queue, const std::string& copyName);

} // namespace gelmira

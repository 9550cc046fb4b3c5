#pragma once

#include <QLockFile>
#include <filesystem>
#include <memory>

namespace gelmira {

// The lock file in the program folder held by the one station that polls it.
inline constexpr const char* kInstanceLockName = "gelmira.lock";

// One polling station per program folder. The lock of a process that died is
// taken over.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& home);
    // False when another living process holds the lock.
    bool tryLock();
    bool isLocked() const;

private:
    std::unique_ptr<QLockFile> lock_;
};

// True when a living process holds the program folder's lock. Takes no lock
// and writes nothing.
bool pollerRunning(const std::filesystem::path& home);

} // namespace gelmira

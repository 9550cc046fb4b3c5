#pragma once

#include <QLockFile>
#include <filesystem>
#include <memory>
#include <string>

namespace gelmira {

// The lock file in the program folder held by the one station that polls it,
// or by a command that runs alone while no station polls.
inline constexpr const char* kInstanceLockName = "gelmira.lock";

// One station per program folder. The lock of a process that died is taken
// over; it is released when the object goes.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& home);
    // False when another living process holds the lock, or when the lock file
    // cannot be written (failure() then says why).
    bool tryLock();
    bool isLocked() const;
    // After a failed tryLock: empty when another process holds the lock,
    // otherwise the system's reason, naming the lock file.
    std::string failure() const;

private:
    std::filesystem::path file_;
    std::unique_ptr<QLockFile> lock_;
};

// Takes `lock` for a station that will poll `home`: at once when it is free,
// after a command that runs there alone has finished (waiting up to two
// minutes), never while another station polls. Empty when taken, otherwise
// the message to show ("Another Gelmira is already running in <folder>").
std::string lockToPoll(InstanceLock& lock, const std::filesystem::path& home);

// What a second station on `home` is told.
std::string anotherGelmiraMessage(const std::filesystem::path& home);

// True when a station polls `home` (it holds the lock and listens for
// commands). Takes no lock and writes nothing.
bool pollerRunning(const std::filesystem::path& home);

} // namespace gelmira

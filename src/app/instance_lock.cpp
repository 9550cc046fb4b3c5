/*
 * Wraps a QLockFile in the program folder so only one station polls each folder. lockToPoll
 * retries it until it is free, until it fails for a reason other than contention, or until a
 * polling station is found.
 */
#include "app/instance_lock.h"

#include "app/command_channel.h"
#include "platform/paths.h"

#include <QString>
#include <QThread>
#include <chrono>

namespace gelmira {

InstanceLock::InstanceLock(const std::filesystem::path& home)
    : file_(home / kInstanceLockName), lock_(std::make_unique<QLockFile>(toQString(file_))) {
    lock_->setStaleLockTime(0); // only a dead holder's lock is stale, however old
}

bool InstanceLock::tryLock() {
    // A timeout of 0 makes one attempt without waiting.
    return lock_->tryLock(0);
}

bool InstanceLock::isLocked() const {
    return lock_->isLocked();
}

std::string InstanceLock::failure() const {
    std::error_code ec;
    // For an error other than contention, a missing program folder is reported instead of the lock
    // file.
    if (lock_->error() != QLockFile::NoError && lock_->error() != QLockFile::LockFailedError &&
        !std::filesystem::is_directory(file_.parent_path(), ec))
        return "Program folder " + file_.parent_path().string() + " not found";
    switch (lock_->error()) {
    case QLockFile::NoError:
    case QLockFile::LockFailedError:
        // Plain contention is not a failure, so the result is empty and lockToPoll keeps trying.
        return {};
    case QLockFile::PermissionError:
        return "Cannot write the lock file " + file_.string() + ": permission denied";
    case QLockFile::UnknownError:
        break;
    }
    return "Cannot write the lock file " + file_.string();
}

std::string anotherGelmiraMessage(const std::filesystem::path& home) {
    return "Another Gelmira is already running in " + home.string();
}

std::string lockToPoll(InstanceLock& lock, const std::filesystem::path& home) {
    // The deadline bounds the wait for a command that holds the lock alone.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (;;) {
        if (lock.tryLock())
            return {};
        if (!lock.failure().empty())
            return lock.failure();
        // A station that answers means a poller holds the lock, so waiting is useless. Otherwise
        // the holder is taken to be a lone command, and the lock is retried every 100 ms until the
        // deadline.
        if (pollerRunning(home) || std::chrono::steady_clock::now() > giveUp)
            return anotherGelmiraMessage(home);
        QThread::msleep(100);
    }
}

bool pollerRunning(const std::filesystem::path& home) {
    // Only a polling station listens, and its socket goes with it, also when
    // it is killed: a lock file left behind does not count.
    return stationAnswers(home);
}

} // namespace gelmira

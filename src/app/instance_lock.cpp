#include "app/instance_lock.h"

#include "platform/paths.h"

#include <QString>

#ifndef _WIN32
#include <cerrno>
#include <csignal>
#endif

namespace gelmira {

namespace {

QString lockPath(const std::filesystem::path& home) {
    return toQString(home / kInstanceLockName);
}

} // namespace

InstanceLock::InstanceLock(const std::filesystem::path& home)
    : lock_(std::make_unique<QLockFile>(lockPath(home))) {
    lock_->setStaleLockTime(0); // only a dead holder's lock is stale
}

bool InstanceLock::tryLock() { return lock_->tryLock(0); }

bool InstanceLock::isLocked() const { return lock_->isLocked(); }

bool pollerRunning(const std::filesystem::path& home) {
    QLockFile probe(lockPath(home));
    qint64 pid = 0;
    QString host, application;
    if (!probe.getLockInfo(&pid, &host, &application))
        return false;
    if (pid <= 0)
        return false;
    // getLockInfo only reads; asking the system whether the holder lives
    // writes nothing either.
#ifdef _WIN32
    return true;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

} // namespace gelmira

/*
 * Real storage faults for tests, made with Linux mounts: a size-limited tmpfs, a folder bound onto
 * itself and remounted read-only, and a filler file that uses up free space. Each scoped mount
 * records on failure why it could not mount and leaves mounted_ false, so a test can skip with
 * that reason. Unmounting happens only in the destructor, and only after a successful mount.
 * freeBytes and fillDisk work on whatever file system holds the folder, so they are normally used
 * on a ScopedTmpfs.
 */
#include "support/fault_mounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace gelmira::test {

namespace {

// Reads errno at the call, so it must run right after the failing system call, before anything
// else can change errno.
std::string systemReason() {
    return std::strerror(errno);
}

// Creating an existing folder is not an error, so a folder that is already there can be mounted
// over.
bool prepareFolder(const fs::path& dir, std::string& whyNot) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        whyNot = "cannot create the folder: " + ec.message();
        return false;
    }
    return true;
}

// If the detach fails, a forced unmount is tried next; its result is not checked.
void unmount(const fs::path& dir) {
    // A lazy unmount also succeeds while the code under test still holds a file open.
    if (::umount2(dir.c_str(), MNT_DETACH) != 0)
        ::umount2(dir.c_str(), MNT_FORCE);
}

} // namespace

ScopedTmpfs::ScopedTmpfs(const fs::path& dir, std::uint64_t bytes) : dir_(dir) {
    if (!prepareFolder(dir, whyNot_))
        return;
    const std::string options = "size=" + std::to_string(bytes);
    // The size option goes to the kernel in bytes. MS_NOSUID and MS_NODEV keep set-user-ID bits
    // and device files on it from taking effect.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        whyNot_ = "mounting a tmpfs is not permitted here (" + systemReason() + ")";
        return;
    }
    mounted_ = true;
}

ScopedTmpfs::~ScopedTmpfs() {
    if (mounted_)
        unmount(dir_);
}

ScopedReadOnly::ScopedReadOnly(const fs::path& dir) : dir_(dir) {
    if (!prepareFolder(dir, whyNot_))
        return;
    // The kernel ignores MS_RDONLY when it first creates a bind mount, so making the folder
    // read-only needs the second, remount call below.
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        whyNot_ = "bind mounts are not permitted here (" + systemReason() + ")";
        return;
    }
    mounted_ = true;
    if (::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        whyNot_ = "cannot remount the bind read-only (" + systemReason() + ")";
        // A bind that stayed writable would leave the test writing where it expects a fault, so it
        // is undone and the object reports unmounted.
        unmount(dir_);
        mounted_ = false;
    }
}

ScopedReadOnly::~ScopedReadOnly() {
    if (mounted_)
        unmount(dir_);
}

std::uint64_t freeBytes(const fs::path& dir) {
    struct statvfs info {};
    if (::statvfs(dir.c_str(), &info) != 0)
        return 0;
    // f_bavail counts blocks free for unprivileged users, in units of f_frsize: 16 free blocks of
    // 4096 bytes give 65536. A failed statvfs gives 0.
    return std::uint64_t(info.f_bavail) * info.f_frsize;
}

// O_APPEND means calling this again on the same folder grows the existing filler instead of
// starting over.
fs::path fillDisk(const fs::path& dir, std::uint64_t leaveFree) {
    const fs::path filler = dir / ".filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // When the filler cannot be opened, its path is still returned, though no such file may exist.
    if (fd < 0)
        return filler;
    // With leaveFree 0 and 8192 bytes free, two blocks are written and then 0 < 4096 ends the
    // loop. A short write, as on a full disk, also ends it.
    const std::vector<char> block(4096, 'F');
    // Whole blocks only, so the filler's last block is never partly free.
    while (freeBytes(dir) >= leaveFree + block.size())
        if (::write(fd, block.data(), block.size()) != ssize_t(block.size()))
            break;
    ::close(fd);
    return filler;
}

} // namespace gelmira::test

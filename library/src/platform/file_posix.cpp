// SPDX-License-Identifier: MIT
// The log's file calls on POSIX systems. Every File is its own open file
// description, and the lock on bytes 0 and 1 is an open-file-description lock:
// it belongs to that description alone, so two Files in one process exclude
// each other, closing some other descriptor of the file leaves it alone, and
// it ends when the File is closed or its process dies.
//
// A child created by fork would get copies of the descriptors, that is the
// same descriptions, and with them a share in their locks: a lock would last
// until the last child that inherited it exits. So every open File is in a
// registry, and a fork handler closes their descriptors in the child at once;
// a File inherited that way has none, and its user opens the file anew.
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::platform {

struct File {
    int fd; // kNoDescriptor in a child process that inherited the File
    dev_t device;
    ino_t inode;
    // Neighbours in the registry of open Files.
    File *previous;
    File *next;
};

namespace {

constexpr off_t kLockStart = 0;
constexpr off_t kLockLength = 2;

// Sets the lock on bytes 0 and 1 to type (F_WRLCK or F_UNLCK) with command
// (F_OFD_SETLKW waits in the kernel, F_OFD_SETLK does not). A signal that
// interrupts the wait does not end it.
bool set_lock(int fd, int command, short type) noexcept
{
    struct flock region = {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = kLockStart;
    region.l_len = kLockLength;
    region.l_pid = 0; // required for open-file-description locks
    while (fcntl(fd, command, &region) == -1) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

constexpr int kNoDescriptor = -1;

// The registry of open Files. Its mutex also makes a descriptor's opening or
// closing and its entry in the registry one step as far as fork can see, so
// a child never inherits a File's descriptor without its entry, or the reverse.
pthread_mutex_t registry_mutex = PTHREAD_MUTEX_INITIALIZER;
File *registry = nullptr;

void enter(File *file) noexcept
{
    file->previous = nullptr;
    file->next = registry;
    if (registry != nullptr)
        registry->previous = file;
    registry = file;
}

void leave(File *file) noexcept
{
    (file->previous != nullptr ? file->previous->next : registry) = file->next;
    if (file->next != nullptr)
        file->next->previous = file->previous;
}

void hold_registry() noexcept { pthread_mutex_lock(&registry_mutex); }
void release_registry() noexcept { pthread_mutex_unlock(&registry_mutex); }

void close_fd(int fd) noexcept
{
    // The descriptor is gone after close even when it reports EINTR, so close
    // is never repeated.
    if (fd != kNoDescriptor)
        close(fd);
}

// Runs in the child right after fork, on its only thread, which holds the
// registry's mutex since the fork began.
void drop_inherited_descriptors() noexcept
{
    for (File *file = registry; file != nullptr; file = file->next) {
        close_fd(file->fd);
        file->fd = kNoDescriptor;
    }
    release_registry();
}

// Installs the fork handlers once per process, before the first File opens.
bool fork_handlers_installed() noexcept
{
    static const bool installed =
        pthread_atfork(hold_registry, release_registry, drop_inherited_descriptors) == 0;
    return installed;
}

int open_fd(const char *path, bool create) noexcept
{
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = open(path, flags, 0666);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

// Records the identity of the file that file's descriptor is open on; false
// when it cannot be found, or when same is given and names another file.
bool take_identity(File &file, const File *same) noexcept
{
    struct stat identity = {};
    if (fstat(file.fd, &identity) != 0)
        return false;
    if (same != nullptr && (identity.st_dev != same->device || identity.st_ino != same->inode))
        return false;
    file.device = identity.st_dev;
    file.inode = identity.st_ino;
    return true;
}

// Opens path as a registered File; with same, only when path still names the
// file that same has open. Null on failure.
File *open_registered(const char *path, bool create, const File *same) noexcept
{
    if (!fork_handlers_installed())
        return nullptr;
    auto *file = new (std::nothrow) File{};
    if (file == nullptr)
        return nullptr;
    hold_registry();
    file->fd = open_fd(path, create);
    const bool opened = file->fd != kNoDescriptor && take_identity(*file, same);
    if (opened)
        enter(file);
    else
        close_fd(file->fd);
    release_registry();
    if (opened)
        return file;
    delete file;
    return nullptr;
}

} // namespace

File *file_open(const char *path, bool create) noexcept
{
    return open_registered(path, create, nullptr);
}

// Only a fork takes a File's descriptor away, so the check needs no call.
bool file_opened_in_this_process(const File *file) noexcept
{
    return file->fd != kNoDescriptor;
}

File *file_reopen(const File *file, const char *path) noexcept
{
    return open_registered(path, false, file);
}

void file_close(File *file) noexcept
{
    hold_registry();
    close_fd(file->fd);
    leave(file);
    release_registry();
    delete file;
}

// Seeking to the end is the cheapest size query; the file offset it moves is
// never used, since every read and write names its own offset.
std::int64_t file_size(File *file) noexcept
{
    return lseek(file->fd, 0, SEEK_END);
}

std::int64_t file_read_at(File *file, std::int64_t offset, void *buf, std::size_t n) noexcept
{
    if (offset < 0)
        return -1;
    auto *at = static_cast<unsigned char *>(buf);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(file->fd, at + done, n - done, static_cast<off_t>(offset + done));
        if (got == -1) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break; // end of file
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t file_write_at(File *file, std::int64_t offset, const void *buf, std::size_t n) noexcept
{
    if (offset < 0)
        return -1;
    ssize_t put;
    do {
        put = pwrite(file->fd, buf, n, static_cast<off_t>(offset));
    } while (put == -1 && errno == EINTR);
    return put;
}

bool file_truncate(File *file, std::int64_t size) noexcept
{
    int result;
    do {
        result = ftruncate(file->fd, static_cast<off_t>(size));
    } while (result == -1 && errno == EINTR);
    return result == 0;
}

bool file_lock(File *file) noexcept
{
    return set_lock(file->fd, F_OFD_SETLKW, F_WRLCK);
}

bool file_unlock(File *file) noexcept
{
    return set_lock(file->fd, F_OFD_SETLK, F_UNLCK);
}

} // namespace tw::platform

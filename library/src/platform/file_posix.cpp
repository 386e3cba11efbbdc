// The log's file calls on POSIX systems. Every File is its own open file
// description, and the lock on bytes 0 and 1 is an open-file-description lock:
// it belongs to that description alone, so two Files in one process exclude
// each other, closing some other descriptor of the file leaves it alone, and
// it ends when the File is closed or its process dies. A child created by
// fork gets copies of the descriptors, that is the same descriptions and
// locks; it must reopen the file to hold a lock of its own.
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::platform {

struct File {
    int fd;
    pid_t opener;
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

int open_fd(const char *path, bool create) noexcept
{
    const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
    int fd;
    do {
        fd = open(path, flags, 0666);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

// Whether two descriptors refer to one file.
bool same_file(int a, int b) noexcept
{
    struct stat first = {}, second = {};
    return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

File *adopt(int fd) noexcept
{
    auto *file = new (std::nothrow) File{fd, getpid()};
    if (file == nullptr)
        close(fd);
    return file;
}

} // namespace

File *file_open(const char *path, bool create) noexcept
{
    const int fd = open_fd(path, create);
    return fd == -1 ? nullptr : adopt(fd);
}

bool file_opened_in_this_process(const File *file) noexcept
{
    return file->opener == getpid();
}

File *file_reopen(const File *file, const char *path) noexcept
{
    const int fd = open_fd(path, false);
    if (fd == -1)
        return nullptr;
    if (!same_file(fd, file->fd)) {
        close(fd);
        return nullptr;
    }
    return adopt(fd);
}

void file_close(File *file) noexcept
{
    // The descriptor is gone after close even when it reports EINTR, so close
    // is never repeated.
    close(file->fd);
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

// SPDX-License-Identifier: MIT
#include "files/OutputFile.h"

#include "files/RemoveOnSignal.h"
#include "testing/EngineTestHooks.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> anonymousFilesTried{true};

// Links deeper than this are a loop, as the kernel counts them.
constexpr int kMaxLinks = 40;

Failure cannotCreate(const char *path, const std::string &why)
{
    return {FailureKind::CannotOpen, std::string("cannot create ") + path + ": " + why};
}

bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the final rename may put a file over `existing` in the folder
// described by `folder`: in a sticky folder only the file's owner, the
// folder's owner and root may (root may lack the capability, but then the
// rename reports it, as before).
bool mayReplace(const struct stat &folder, const struct stat &existing)
{
    const uid_t self = ::geteuid();
    return !(folder.st_mode & S_ISVTX) || self == 0 || self == existing.st_uid || self == folder.st_uid;
}

// A write past the process's file size limit then fails with EFBIG, which
// the writer reports like a full disk, instead of ending the process with
// SIGXFSZ and leaving no word of what happened. A program that handles or
// ignores the signal itself is left alone.
void failWritesPastTheSizeLimit()
{
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO))
        ::signal(SIGXFSZ, SIG_IGN);
}

// What is at the output's name once links are followed: the file that
// gets the frames, and what is there now.
struct Resolved {
    std::filesystem::path target;
    std::optional<struct stat> existing; // none: a new file
};

// Follows `path` through links, dangling ones included; why not when it
// cannot name a regular file.
Result<Resolved> resolve(const char *path)
{
    std::filesystem::path current(path);
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return Resolved{current, std::nullopt};
            return cannotCreate(path, std::strerror(errno));
        }
        if (S_ISREG(info.st_mode))
            return Resolved{current, info};
        if (!S_ISLNK(info.st_mode)) {
            return cannotCreate(path, "not a regular file");
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), link, sizeof link - 1);
        if (length < 0) {
            return cannotCreate(path, std::strerror(errno));
        }
        const std::filesystem::path next(std::string(link, static_cast<std::size_t>(length)));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return cannotCreate(path, std::strerror(ELOOP));
}

// A hidden name for the part file that is unique to this process and never
// longer than a name may be, however long the output's name is.
std::string partNameFor(const std::string &output)
{
    static std::atomic<unsigned> serial{0};
    const std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".part";
    const std::size_t room = NAME_MAX - 1 - suffix.size();
    return "." + output.substr(0, room) + suffix;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

} // namespace

Result<std::unique_ptr<OutputFile>> OutputFile::create(const char *path)
{
    const Result<Resolved> resolved = resolve(path);
    if (!resolved)
        return resolved.failure();
    if (resolved->existing && ::access(resolved->target.c_str(), W_OK) != 0) {
        return cannotCreate(path, std::strerror(errno));
    }
    const std::filesystem::path folderPath =
        resolved->target.has_parent_path() ? resolved->target.parent_path() : std::filesystem::path(".");
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return cannotCreate(path, "the folder " + folderPath.string() + ": " + std::strerror(errno));
    }
    struct stat folderInfo {};
    if (resolved->existing && ::fstat(folder, &folderInfo) == 0 && !mayReplace(folderInfo, *resolved->existing)) {
        ::close(folder);
        return cannotCreate(path, "the folder " + folderPath.string() +
                                                              " is sticky and the file belongs to another user (" +
                                                              std::strerror(EPERM) + ")");
    }
    failWritesPastTheSizeLimit();
    std::unique_ptr<OutputFile> file(
        new OutputFile(folder, resolved->target.filename().string(), resolved->existing.has_value()));
    // A replacement is private until it has the old file's mode; a new file
    // gets the usual mode under the process's umask.
    const mode_t mode = file->replacing_ ? 0600 : 0666;
    if (!(anonymousFilesTried && file->openAnonymous(mode)) && !file->openNamed(mode)) {
        const int error = errno;
        return refusedByFolder(error) ? cannotCreate(path, "the folder " + folderPath.string() +
                                                               " cannot be written (" + std::strerror(error) + ")")
                                      : cannotCreate(path, std::strerror(error));
    }
    if (const std::optional<struct stat> &old = resolved->existing) {
        // Only root may give a file away; others keep at least the group
        // where they belong to it, and the file stays theirs. The mode comes
        // last, as a change of owner clears the set-user-ID bits.
        if (::fchown(file->fd_, old->st_uid, old->st_gid) != 0)
            (void)!::fchown(file->fd_, static_cast<uid_t>(-1), old->st_gid);
        ::fchmod(file->fd_, old->st_mode & 07777);
    }
    return file;
}

OutputFile::OutputFile(int folder, std::string name, bool replacing)
    : folder_(folder), name_(std::move(name)), replacing_(replacing)
{
}

OutputFile::~OutputFile()
{
    discard();
    ::close(folder_);
}

void SetAnonymousOutputFilesForTesting(bool tried) { anonymousFilesTried = tried; }

bool OutputFile::openAnonymous(mode_t mode)
{
#ifdef O_TMPFILE
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd_ < 0)
        return false;
    // It gets its name through /proc; without /proc it could never get one.
    if (::access(descriptorPath(fd_).c_str(), F_OK) == 0)
        return true;
    ::close(fd_);
    fd_ = -1;
    errno = EOPNOTSUPP;
#else
    (void)mode;
    errno = EOPNOTSUPP;
#endif
    return false;
}

// A fresh part name, removed if a signal ends the process while it is armed.
void OutputFile::takePartName()
{
    partName_ = partNameFor(name_);
    disarmTicket_ = armRemovalOnSignal(folder_, partName_.c_str());
}

// Forgets the part name (the file by that name is gone or has been renamed).
void OutputFile::dropPartName()
{
    disarmRemovalOnSignal(disarmTicket_);
    disarmTicket_ = -1;
    partName_.clear();
}

bool OutputFile::openNamed(mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        takePartName();
        fd_ = ::openat(folder_, partName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0)
            return true;
        const int error = errno;
        dropPartName();
        errno = error;
        if (error != EEXIST)
            return false;
    }
    return false;
}

// Gives the anonymous file the name `name` in the folder.
bool OutputFile::linkInto(const std::string &name)
{
    return ::linkat(AT_FDCWD, descriptorPath(fd_).c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool OutputFile::giveName()
{
    if (partName_.empty()) {
        // A new name is taken in one step; one that exists (now) is replaced
        // through a part name, as linkat cannot replace.
        if (!replacing_ && linkInto(name_))
            return true;
        if (!replacing_ && errno != EEXIST)
            return false;
        takePartName();
        if (!linkInto(partName_)) {
            const int error = errno;
            dropPartName();
            errno = error;
            return false;
        }
    }
    return ::renameat(folder_, partName_.c_str(), folder_, name_.c_str()) == 0;
}

Done OutputFile::commit()
{
    const char *failed = nullptr;
    if (replacing_ && ::fsync(fd_) != 0)
        failed = "cannot store the AVI file";
    else if (!giveName())
        failed = "cannot give the AVI file its name";
    if (failed) {
        Failure failure{FailureKind::CannotWrite, std::string(failed) + ": " + std::strerror(errno)};
        discard();
        return failure;
    }
    dropPartName();
    ::close(fd_);
    fd_ = -1;
    if (replacing_)
        ::fsync(folder_);
    return {};
}

void OutputFile::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!partName_.empty())
        ::unlinkat(folder_, partName_.c_str(), 0);
    dropPartName();
}

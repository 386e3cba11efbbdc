// SPDX-License-Identifier: MIT
#include "image/PictureFile.h"

#include "image/ImageDecoder.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files larger than any picture we accept plus generous room for headers
// and tables are refused before they are read.
constexpr std::uint64_t kMaxPictureFileBytes = kMaxDibImageBytes + (std::uint64_t{1} << 20);

class ReadOnlyFile {
public:
    // Without O_NONBLOCK, opening a FIFO would wait for a writer forever;
    // size() turns away anything but a regular file before it is read.
    explicit ReadOnlyFile(const char *name)
        : fd_(::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)), openError_(errno)
    {
    }
    ~ReadOnlyFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // The size of a regular file, or why there is none (missing file,
    // folder, device).
    Result<std::uint64_t> size() const
    {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0)
            return Failure{FailureKind::CannotOpen, openError_ == ENOENT ? "no such file" : std::strerror(openError_)};
        if (!S_ISREG(info.st_mode))
            return Failure{FailureKind::CannotOpen, "not a regular file"};
        return static_cast<std::uint64_t>(info.st_size);
    }

    bool readAt(std::uint64_t offset, std::span<std::uint8_t> into) const
    {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    int openError_;
};

} // namespace

Result<Picture> LoadPictureFile(const std::string &path, std::optional<FrameSize> undecodedJpegs)
{
    const ReadOnlyFile file(path.c_str());
    const Result<std::uint64_t> size = file.size();
    if (!size)
        return size.failure();
    if (*size > kMaxPictureFileBytes)
        return Failure{FailureKind::BadFormat, "the file is too large for a picture"};
    return DecodePictureFrom(*size, [&file](std::uint64_t offset, std::span<std::uint8_t> into) {
        return file.readAt(offset, into);
    }, undecodedJpegs);
}

// SPDX-License-Identifier: MIT
// Section bitmaps: a decoded picture behind an opaque handle.
#include "win32/SectionBitmap.h"

#include "bmp/BmpDecoder.h"
#include "image/ImageDecoder.h"
#include "LastError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct SectionBitmap {
    DecodedDib dib;
};

namespace {

// Files larger than any picture we accept plus generous room for headers
// and tables are refused before they are read.
constexpr std::uint64_t kMaxBmpFileBytes = kMaxDibImageBytes + (std::uint64_t{1} << 20);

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

    // The size of a regular file, or nothing (missing file, folder, device)
    // with the reason recorded.
    std::optional<std::uint64_t> size() const
    {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            RecordFailure(AVIERR_FILEOPEN, openError_ == ENOENT ? "no such file" : std::strerror(openError_));
            return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            RecordFailure(AVIERR_FILEOPEN, "not a regular file");
            return std::nullopt;
        }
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

HBITMAP LoadBitmapFromBytes(std::span<const std::uint8_t> bytes)
{
    std::optional<DecodedDib> dib = DecodeBmp(bytes);
    if (!dib)
        return nullptr;
    return new SectionBitmap{std::move(*dib)};
}

HBITMAP CreateSectionBitmap(DecodedDib picture) { return new SectionBitmap{std::move(picture)}; }

HANDLE LoadImageA(HINSTANCE instance, const char *name, UINT type, int width, int height, UINT flags)
{
    if (instance || !name || type != IMAGE_BITMAP || width != 0 || height != 0 || !(flags & LR_LOADFROMFILE)) {
        RecordFailure(AVIERR_BADPARAM, "only BMP files are loaded, at their own size");
        return nullptr;
    }
    const ReadOnlyFile file(name);
    const std::optional<std::uint64_t> size = file.size();
    if (!size)
        return nullptr;
    if (*size > kMaxBmpFileBytes) {
        RecordFailure(AVIERR_BADFORMAT, "the file is too large for a picture");
        return nullptr;
    }
    std::optional<DecodedDib> dib =
        DecodePictureFrom(*size, [&file](std::uint64_t offset, std::span<std::uint8_t> into) { return file.readAt(offset, into); });
    if (!dib)
        return nullptr;
    return new SectionBitmap{std::move(*dib)};
}

BitmapPtr LoadFrameFile(const std::string &path)
{
    return BitmapPtr(static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
}

int GetObjectA(HGDIOBJ object, int size, void *out)
{
    if (!object || !out || size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    const DecodedDib &dib = object->dib;
    DIBSECTION section{};
    section.dsBm.bmType = 0;
    section.dsBm.bmWidth = dib.header.biWidth;
    section.dsBm.bmHeight = dib.header.biHeight;
    section.dsBm.bmWidthBytes = static_cast<LONG>(DibStride(static_cast<std::uint64_t>(dib.header.biWidth),
                                                            dib.header.biBitCount));
    section.dsBm.bmPlanes = 1;
    section.dsBm.bmBitsPixel = dib.header.biBitCount;
    section.dsBm.bmBits = dib.pixels.get();
    section.dsBmih = dib.header;
    std::copy(std::begin(dib.masks), std::end(dib.masks), section.dsBitfields);
    const int given = size >= static_cast<int>(sizeof(DIBSECTION)) ? static_cast<int>(sizeof(DIBSECTION))
                                                                    : static_cast<int>(sizeof(BITMAP));
    std::memcpy(out, &section, static_cast<std::size_t>(given));
    return given;
}

UINT GetDIBColorTable(HBITMAP bitmap, UINT start, UINT count, RGBQUAD *colours)
{
    if (!bitmap || !colours)
        return 0;
    const std::vector<RGBQUAD> &table = bitmap->dib.colours;
    if (start >= table.size())
        return 0;
    const UINT copied = std::min<UINT>(count, static_cast<UINT>(table.size()) - start);
    std::copy_n(table.begin() + start, copied, colours);
    return copied;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return 0;
    delete object;
    return 1;
}

// SPDX-License-Identifier: MIT
#include "image/TiffFile.h"

#include "image/TiffCalls.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

// The file's bytes as libtiff reads them through its client calls, and the
// words of the last error it reported on this file.
struct TiffFile::Source {
    std::span<const std::uint8_t> file;
    std::uint64_t position = 0;
    std::string error;
};

namespace {

using Source = TiffFile::Source;

Source &sourceOf(thandle_t handle) { return *static_cast<Source *>(handle); }

tmsize_t readFrom(thandle_t handle, void *into, tmsize_t bytes)
{
    Source &source = sourceOf(handle);
    if (bytes < 0 || source.position >= source.file.size())
        return 0;
    const auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), source.file.size() - source.position);
    std::copy_n(source.file.begin() + static_cast<std::ptrdiff_t>(source.position), count, static_cast<std::uint8_t *>(into));
    source.position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t refuseWrite(thandle_t, void *, tmsize_t) { return -1; }

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    Source &source = sourceOf(handle);
    const std::uint64_t base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? source.file.size() : 0;
    source.position = base + offset;
    return source.position;
}

int closeNothing(thandle_t) { return 0; }
toff_t sizeOf(thandle_t handle) { return sourceOf(handle).file.size(); }
int mapNothing(thandle_t, void **, toff_t *) { return 0; }
void unmapNothing(thandle_t, void *, toff_t) {}

// libtiff's errors are kept for the message; its warnings (unknown tags and
// the like) say nothing a user of the converter can act on.
int keepError(TIFF *, void *source, const char *module, const char *format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string &error = static_cast<Source *>(source)->error;
    error = module && *module ? std::string(module) + ": " + text : std::string(text);
    return 1;
}

int ignoreWarning(TIFF *, void *, const char *, const char *, va_list) { return 1; }

struct OptionsFree {
    void operator()(TIFFOpenOptions *options) const { Tiff().TIFFOpenOptionsFree(options); }
};

TiffLayout readLayout(TIFF *tiff)
{
    TiffLayout layout;
    const TiffCalls &call = Tiff();
    call.TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    call.TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    std::uint16_t compression = COMPRESSION_NONE, sampleFormat = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    call.TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    call.TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    call.TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bitsPerSample);
    if (call.TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation))
        layout.orientation = OrientationFromTag(orientation);
    layout.needsLibtiff =
        call.TIFFIsTiled(tiff) || compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
    layout.floatSamples = sampleFormat == SAMPLEFORMAT_IEEEFP;
    layout.pages = std::max<std::uint32_t>(call.TIFFNumberOfDirectories(tiff), 1);
    return layout;
}

// libtiff's RGBA reader multiplies unassociated alpha into the colours as
// it reads; bitmaps keep them unmultiplied. Told the alpha is associated
// (already multiplied), the reader passes the stored colours through. Gives
// whether the colours it will give are multiplied: true only for files
// whose alpha is associated.
bool readAlphaAsStored(TIFF *tiff)
{
    std::uint16_t count = 0;
    std::uint16_t *kinds = nullptr;
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) || count == 0)
        return false;
    std::vector<std::uint16_t> relabelled(kinds, kinds + count);
    bool multiplied = false;
    for (std::uint16_t &kind : relabelled) {
        multiplied = multiplied || kind == EXTRASAMPLE_ASSOCALPHA;
        if (kind == EXTRASAMPLE_UNASSALPHA)
            kind = EXTRASAMPLE_ASSOCALPHA;
    }
    // Only the directory in memory changes; the file is read-only.
    Tiff().TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, count, relabelled.data());
    return multiplied;
}

struct RgbaImageEnd {
    void operator()(TIFFRGBAImage *image) const { Tiff().TIFFRGBAImageEnd(image); }
};

// libtiff's reader gives each pixel as a word of red, green, blue and
// alpha; `multiplied` colours are divided by the alpha again.
void storeRow(const std::uint32_t *abgr, std::uint8_t *out, std::uint32_t width, bool alpha, bool multiplied)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t pixel = abgr[x];
        const unsigned a = TIFFGetA(pixel);
        const auto unmultiplied = [multiplied, a](unsigned colour) {
            if (!multiplied || a == 255)
                return static_cast<std::uint8_t>(colour);
            return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (colour * 255 + a / 2) / a));
        };
        *out++ = unmultiplied(TIFFGetB(pixel));
        *out++ = unmultiplied(TIFFGetG(pixel));
        *out++ = unmultiplied(TIFFGetR(pixel));
        if (alpha)
            *out++ = static_cast<std::uint8_t>(a);
    }
}

} // namespace

Result<std::unique_ptr<TiffFile>> TiffFile::open(std::span<const std::uint8_t> file)
{
    if (const Done loaded = LoadTiff(); !loaded)
        return loaded.failure();
    const TiffCalls &call = Tiff();
    auto source = std::make_unique<Source>();
    source->file = file;
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(call.TIFFOpenOptionsAlloc());
    if (!options)
        return Failure{FailureKind::NoMemory, "out of memory for the TIFF reader"};
    call.TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, source.get());
    call.TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    // Whatever a file declares, libtiff takes no block larger than a
    // picture may be.
    call.TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxDibImageBytes));
    // "m": no memory mapping; the file is already in memory.
    TIFF *tiff = call.TIFFClientOpenExt("TIFF", "rm", source.get(), readFrom, refuseWrite, seekTo, closeNothing,
                                        sizeOf, mapNothing, unmapNothing, options.get());
    if (!tiff)
        return Failure{FailureKind::BadFormat, "the TIFF file cannot be read: " +
                                                   (source->error.empty() ? std::string("no picture in it") : source->error)};
    return std::unique_ptr<TiffFile>(new TiffFile(std::move(source), tiff));
}

TiffFile::TiffFile(std::unique_ptr<Source> source, TIFF *tiff) : source_(std::move(source)), tiff_(tiff)
{
    layout_ = readLayout(tiff_);
}

TiffFile::~TiffFile() { Tiff().TIFFClose(tiff_); }

std::string TiffFile::lastError() const { return source_->error.empty() ? "damaged data" : source_->error; }

Result<Dib> TiffFile::decode()
{
    const std::uint32_t width = layout_.width, height = layout_.height;
    // The reader's own rows take 32 bits a pixel whatever the bitmap's depth.
    if (const Done fits = CheckDibSize(width, height, 32); !fits || width == 0 || height == 0)
        return fits ? Failure{FailureKind::BadFormat, "the TIFF picture has no usable size"} : fits.failure();
    const bool multiplied = readAlphaAsStored(tiff_);
    char why[1024] = {};
    TIFFRGBAImage image{};
    // Stopping at the first damaged tile or strip: else the reader goes on
    // and leaves it black.
    constexpr int kStopOnError = 1;
    if (!Tiff().TIFFRGBAImageOK(tiff_, why) || !Tiff().TIFFRGBAImageBegin(&image, tiff_, kStopOnError, why))
        return Failure{FailureKind::Unsupported, std::string("this kind of TIFF picture is not read: ") + why};
    const std::unique_ptr<TIFFRGBAImage, RgbaImageEnd> reading(&image);
    const bool alpha = image.alpha != 0;
    const unsigned bitCount = alpha ? 32 : 24;
    std::vector<std::uint32_t> raster;
    try {
        raster.resize(std::size_t{width} * height);
    } catch (const std::bad_alloc &) {
        return Failure{FailureKind::NoMemory, "out of memory for the picture"};
    }
    // Asked for the orientation the file names, the reader leaves the rows
    // as stored (it would turn some orientations and not others).
    image.req_orientation = image.orientation;
    if (!Tiff().TIFFRGBAImageGet(&image, raster.data(), width, height))
        return Failure{FailureKind::BadFormat, "the TIFF picture cannot be decoded: " + lastError()};
    Dib dib{PlainDibFormat(static_cast<int>(width), static_cast<int>(height), bitCount), nullptr};
    dib.pixels = AllocatePixels(static_cast<std::size_t>(dib.format.imageBytes()), true);
    if (!dib.pixels)
        return Failure{FailureKind::NoMemory, "out of memory for the picture"};
    const std::uint64_t stride = DibStride(width, bitCount);
    for (std::uint32_t y = 0; y < height; ++y) // bottom-up rows
        storeRow(raster.data() + std::size_t{y} * width, dib.pixels.get() + stride * (height - 1 - y), width, alpha,
                 multiplied);
    return dib;
}

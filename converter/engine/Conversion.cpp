#include "Conversion.h"

#include "AviSequenceWriter.h"

#include <memory>

namespace {

struct BitmapDelete {
    void operator()(SectionBitmap *bitmap) const { DeleteObject(bitmap); }
};
using BitmapPtr = std::unique_ptr<SectionBitmap, BitmapDelete>;

BitmapPtr loadFrame(const std::string &path)
{
    return BitmapPtr(static_cast<HBITMAP>(
        LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE)));
}

std::string failure(HRESULT result)
{
    const std::string detail = AviLastErrorText();
    return detail.empty() ? AviResultName(result) : detail + " (" + AviResultName(result) + ")";
}

// The chooser for a command line: the options come from the arguments.
class ArgumentChooser {
public:
    explicit ArgumentChooser(const AVICOMPRESSOPTIONS &options)
    {
        SetSaveOptionsChooser([options](HWND, PAVISTREAM, AVICOMPRESSOPTIONS &record) {
            record = options;
            return true;
        });
    }
    ~ArgumentChooser() { SetSaveOptionsChooser({}); }
    ArgumentChooser(const ArgumentChooser &) = delete;
    ArgumentChooser &operator=(const ArgumentChooser &) = delete;
};

} // namespace

ConversionResult RunConversion(const ConversionRequest &request, const ConversionObserver &observer)
{
    using Status = ConversionResult::Status;
    ConversionResult result;
    AviSequenceWriter *writer = OpenSequenceFile(request.output.c_str(), request.framePeriod, nullptr);
    if (!writer) {
        result.status = Status::CannotCreate;
        result.error = AviLastErrorText();
        return result;
    }
    const bool compressed = std::string_view(request.codec->name) != "dib";
    const ArgumentChooser chooser(request.options);
    bool prepared = !compressed;
    HRESULT failed = AVIERR_OK;

    for (std::size_t i = 0; i < request.frames.size() && failed == AVIERR_OK; ++i) {
        const BitmapPtr bitmap = loadFrame(request.frames[i]);
        if (!bitmap) {
            ++result.skipped;
            if (observer.skipped)
                observer.skipped(request.frames[i]);
        } else {
            // The codec is set up with the first frame that loads, so a broken
            // first file does not turn the whole video into plain frames.
            if (!prepared) {
                AVICOMPRESSOPTIONS options = request.options;
                failed = PrepareCompressedStream(writer, bitmap.get(), &options, true, nullptr);
                prepared = true;
            }
            if (failed == AVIERR_OK)
                failed = WriteSequenceFrame(writer, bitmap.get());
            if (failed == AVIERR_OK)
                ++result.written;
        }
        if (observer.progress)
            observer.progress(i + 1, request.frames.size());
    }
    if (failed != AVIERR_OK) {
        result.status = Status::WriteFailed;
        result.error = failure(failed);
    }
    if (const HRESULT closed = CloseSequenceFile(writer); closed != AVIERR_OK && failed == AVIERR_OK) {
        result.status = Status::WriteFailed;
        result.error = failure(closed);
    }
    if (result.status == Status::Written && result.written == 0) {
        result.status = Status::NoFrames;
        result.error = "none of the frames could be loaded";
    }
    return result;
}

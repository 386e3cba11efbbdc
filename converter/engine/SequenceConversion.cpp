#include "SequenceConversion.h"

#include "AviSequenceWriter.h"

namespace {

// The codec the options chooser opens with, when it is installed.
constexpr FOURCC preselectedCodec = mmioFOURCC('d', 'i', 'v', 'x');

// Keeps the first failure of the file layer. A skipped frame (a bitmap that
// did not load) and a cancelled chooser are the user's doing, not failures;
// AVIERR_ERROR only echoes an earlier result that put the writer into its
// failed state.
void noteResult(ConversionProblem &problem, HRESULT result)
{
    const bool failure = result != 0 && result != AVIERR_BADPARAM && result != AVIERR_USERABORT &&
                         result != AVIERR_ERROR;
    if (!failure || problem.occurred())
        return;
    problem.text = AviLastErrorText();
    if (problem.text.empty())
        problem.text = AviResultName(result);
}

HBITMAP loadFrame(const std::string &name)
{
    return static_cast<HBITMAP>(
        LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE));
}

} // namespace

ConversionProblem runSequenceConversion(const SequenceConversion &conversion, const FrameDone &frameDone)
{
    ConversionProblem problem;
    AviSequenceWriter *writer = OpenSequenceFile(conversion.outputName.c_str(), conversion.framePeriod, nullptr);
    if (writer == nullptr)
        noteResult(problem, AVIERR_FILEOPEN);
    for (std::size_t index = 0; index < conversion.frameNames.size(); ++index) {
        HBITMAP bitmap = loadFrame(conversion.frameNames[index]);
        if (conversion.compressed && index == 0) {
            // When the first frame does not load, no chooser is shown and the
            // first frame that loads sets up an uncompressed stream.
            AVICOMPRESSOPTIONS options{};
            options.fccHandler = preselectedCodec;
            noteResult(problem, PrepareCompressedStream(writer, bitmap, &options, true, nullptr));
        }
        noteResult(problem, WriteSequenceFrame(writer, bitmap));
        DeleteObject(bitmap);
        if (frameDone)
            frameDone(index);
    }
    noteResult(problem, CloseSequenceFile(writer));
    return problem;
}

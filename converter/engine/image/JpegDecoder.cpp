// SPDX-License-Identifier: MIT
#include "image/JpegDecoder.h"

#include "image/DecoderBuffers.h"
#include "image/JpegCalls.h"

#include <csetjmp>

namespace {

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to decodeInto(), past libjpeg's C frames.
struct ErrorJump {
    jpeg_error_mgr manager; // first, so that libjpeg's pointer to it is one to this
    std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump *>(info->err)->back, 1); }

// Warnings (level -1) are damage in the data; trace messages are ignored.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0)
        jumpBack(info);
}

int blocksOf(int pixels, int blockPixels) { return (pixels + blockPixels - 1) / blockPixels * blockPixels; }

// Decodes `file` into the planes of `frame`, laid out for whole blocks;
// false on any error or a layout other than `layout`. An error leaves by
// longjmp, so nothing here may need destroying: plain values only.
bool decodeInto(jpeg_decompress_struct &info, ErrorJump &errors, std::span<const std::uint8_t> file,
                const JpegYuvLayout &layout, AVFrame &frame)
{
    if (setjmp(errors.back))
        return false;
    Jpeg().jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
    Jpeg().jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    if (Jpeg().jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    const jpeg_component_info *components = info.comp_info;
    const int chromaDown = info.num_components == 3 ? components[1].v_samp_factor : 0;
    if (info.jpeg_color_space != JCS_YCbCr || info.num_components != 3 || info.progressive_mode ||
        info.image_width != static_cast<JDIMENSION>(layout.width) ||
        info.image_height != static_cast<JDIMENSION>(layout.height) || components[0].h_samp_factor != 2 ||
        components[1].h_samp_factor != 1 || components[2].h_samp_factor != 1 ||
        components[2].v_samp_factor != chromaDown ||
        components[0].v_samp_factor != (layout.chromaHalfHeight ? 2 : 1) * chromaDown)
        return false;
    info.raw_data_out = TRUE;
    info.dct_method = JDCT_ISLOW;
    Jpeg().jpeg_start_decompress(&info);
    // One pass hands over one row of MCUs: 16 or 8 luma rows.
    JSAMPROW rows[3][2 * DCTSIZE];
    JSAMPARRAY planes[3] = {rows[0], rows[1], rows[2]};
    const int passRows = info.max_v_samp_factor * DCTSIZE;
    while (info.output_scanline < info.output_height) {
        for (int plane = 0; plane < 3; ++plane) {
            const int factor = info.comp_info[plane].v_samp_factor;
            const int first = static_cast<int>(info.output_scanline) * factor / info.max_v_samp_factor;
            for (int row = 0; row < factor * DCTSIZE; ++row)
                rows[plane][row] = frame.data[plane] + static_cast<std::ptrdiff_t>(first + row) * frame.linesize[plane];
        }
        if (Jpeg().jpeg_read_raw_data(&info, planes, static_cast<JDIMENSION>(passRows)) == 0)
            return false; // the data ran out
    }
    Jpeg().jpeg_finish_decompress(&info);
    return true;
}

} // namespace

AVPixelFormat PlanesFormatOf(const JpegYuvLayout &layout)
{
    return layout.chromaHalfHeight ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUVJ422P;
}

Result<FramePtr> DecodeJpegPlanes(std::span<const std::uint8_t> file, const JpegYuvLayout &layout)
{
    if (Done loaded = LoadJpeg(); !loaded)
        return loaded.failure();
    FramePtr frame(Ffmpeg().av_frame_alloc());
    if (!frame)
        return Failure{FailureKind::NoMemory, "out of memory for the picture"};
    frame->format = PlanesFormatOf(layout);
    frame->width = layout.width;
    frame->height = layout.height;
    // As FFmpeg's JPEG decoder describes its pictures.
    frame->color_range = AVCOL_RANGE_JPEG;
    frame->colorspace = AVCOL_SPC_BT470BG;
    frame->chroma_location = AVCHROMA_LOC_CENTER;
    // Whole rows of MCUs, 16 x 8 or 16 x 16 luma pixels.
    if (Done taken = TakeReusedPicture(*frame, blocksOf(layout.width, 2 * DCTSIZE), blocksOf(layout.height, 2 * DCTSIZE));
        !taken)
        return taken.failure();

    jpeg_decompress_struct info{};
    ErrorJump errors{};
    info.err = Jpeg().jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpBack;
    errors.manager.emit_message = onMessage;
    const bool decoded = decodeInto(info, errors, file, layout, *frame);
    Jpeg().jpeg_destroy_decompress(&info);
    if (!decoded)
        return Failure{FailureKind::BadFormat, "libjpeg could not decode the JPEG picture"};
    return frame;
}

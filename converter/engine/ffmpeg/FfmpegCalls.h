// SPDX-License-Identifier: MIT
// FFmpeg's libavcodec, libavutil and libswscale, and libavformat, loaded when first needed
// rather than when the program starts. Loading them (and the hundred
// libraries they bring) takes about 40 ms, as long as writing 300
// uncompressed frames; a run that encodes nothing and reads only BMP files
// never pays it.
//
// Code that uses FFmpeg starts at an entry point that calls LoadFfmpeg()
// and gives up when it fails; below that, Ffmpeg() gives the calls.
#pragma once

#include "support/Failure.h"

#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the engine calls, by its own name: those of
// libavcodec, libavutil and libswscale...
#define BITREEL_FFMPEG_CALLS(CALL)                                                                                   \
    CALL(av_audio_fifo_alloc)                                                                                        \
    CALL(av_audio_fifo_free)                                                                                         \
    CALL(av_audio_fifo_read)                                                                                         \
    CALL(av_audio_fifo_size)                                                                                         \
    CALL(av_audio_fifo_write)                                                                                        \
    CALL(av_buffer_alloc)                                                                                            \
    CALL(av_buffer_allocz)                                                                                           \
    CALL(av_buffer_pool_get)                                                                                         \
    CALL(av_buffer_pool_init)                                                                                        \
    CALL(av_buffer_pool_uninit)                                                                                      \
    CALL(av_channel_layout_copy)                                                                                     \
    CALL(av_channel_layout_default)                                                                                  \
    CALL(av_dict_free)                                                                                               \
    CALL(av_dict_parse_string)                                                                                       \
    CALL(av_frame_alloc)                                                                                             \
    CALL(av_frame_clone)                                                                                             \
    CALL(av_frame_copy_props)                                                                                        \
    CALL(av_frame_free)                                                                                              \
    CALL(av_frame_get_buffer)                                                                                        \
    CALL(av_frame_unref)                                                                                             \
    CALL(av_free)                                                                                                    \
    CALL(av_get_pix_fmt)                                                                                             \
    CALL(av_image_fill_linesizes)                                                                                    \
    CALL(av_image_fill_pointers)                                                                                     \
    CALL(av_image_fill_plane_sizes)                                                                                  \
    CALL(av_image_get_buffer_size)                                                                                   \
    CALL(av_image_get_linesize)                                                                                      \
    CALL(av_log_set_level)                                                                                           \
    CALL(av_malloc)                                                                                                  \
    CALL(av_new_packet)                                                                                              \
    CALL(av_opt_set_double)                                                                                          \
    CALL(av_packet_alloc)                                                                                            \
    CALL(av_packet_free)                                                                                             \
    CALL(av_packet_ref)                                                                                              \
    CALL(av_packet_rescale_ts)                                                                                       \
    CALL(av_packet_unref)                                                                                            \
    CALL(av_pix_fmt_desc_get)                                                                                        \
    CALL(av_read_image_line2)                                                                                        \
    CALL(av_strerror)                                                                                                \
    CALL(avcodec_alloc_context3)                                                                                     \
    CALL(avcodec_align_dimensions2)                                                                                  \
    CALL(avcodec_default_get_buffer2)                                                                                \
    CALL(avcodec_find_decoder)                                                                                       \
    CALL(avcodec_find_encoder_by_name)                                                                               \
    CALL(avcodec_free_context)                                                                                       \
    CALL(avcodec_open2)                                                                                              \
    CALL(avcodec_parameters_alloc)                                                                                   \
    CALL(avcodec_parameters_copy)                                                                                    \
    CALL(avcodec_parameters_free)                                                                                    \
    CALL(avcodec_parameters_from_context)                                                                            \
    CALL(avcodec_parameters_to_context)                                                                              \
    CALL(avcodec_receive_frame)                                                                                      \
    CALL(avcodec_receive_packet)                                                                                     \
    CALL(avcodec_send_frame)                                                                                         \
    CALL(avcodec_send_packet)                                                                                        \
    CALL(sws_freeContext)                                                                                            \
    CALL(sws_getColorspaceDetails)                                                                                   \
    CALL(sws_getContext)                                                                                             \
    CALL(sws_scale)                                                                                                  \
    CALL(sws_setColorspaceDetails)
// ...and those of libavformat, for MP4 and Matroska files and sound files.
#define BITREEL_AVFORMAT_CALLS(CALL)                                                                                 \
    CALL(av_find_best_stream)                                                                                        \
    CALL(av_interleaved_write_frame)                                                                                 \
    CALL(av_read_frame)                                                                                              \
    CALL(av_write_trailer)                                                                                           \
    CALL(avformat_alloc_output_context2)                                                                             \
    CALL(avformat_close_input)                                                                                       \
    CALL(avformat_find_stream_info)                                                                                  \
    CALL(avformat_free_context)                                                                                      \
    CALL(avformat_new_stream)                                                                                        \
    CALL(avformat_open_input)                                                                                        \
    CALL(avformat_write_header)                                                                                      \
    CALL(avio_alloc_context)                                                                                         \
    CALL(avio_context_free)                                                                                          \
    CALL(avio_flush)

#define BITREEL_FFMPEG_POINTER(name) decltype(&::name) name;
struct FfmpegCalls {
    BITREEL_FFMPEG_CALLS(BITREEL_FFMPEG_POINTER)
};
struct FfmpegFormatCalls {
    BITREEL_AVFORMAT_CALLS(BITREEL_FFMPEG_POINTER)
};
#undef BITREEL_FFMPEG_POINTER

// Every call from `libraries` (file names for dlopen(), each call taken from
// the first that has it), or why not: one of them does not load or no
// library has one of the calls. The libraries stay loaded. LoadFfmpeg()
// loads the ones the engine was built against.
Result<FfmpegCalls> LoadFfmpegCalls(std::span<const char *const> libraries);

// Loads the libraries the first time (they stay loaded); fails when they or
// one of the calls are missing. Thread-safe.
Done LoadFfmpeg();
// The same, when why not does not matter.
bool FfmpegLoaded();

// The calls, once LoadFfmpeg() has succeeded.
const FfmpegCalls &Ffmpeg();

// libavformat, loaded apart and only when first needed: it brings as many
// libraries again (network, disc and subtitle ones), which runs that write
// AVI files never need. Loads the other libraries too; thread-safe.
Done LoadFfmpegFormats();
// Its calls, once LoadFfmpegFormats() has succeeded.
const FfmpegFormatCalls &FfmpegFormats();

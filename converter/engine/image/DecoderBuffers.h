// SPDX-License-Identifier: MIT
// Picture memory for the picture decoders, used again for the next picture
// of the same size. Each file gets a decoder of its own, and a new decoder's
// memory would be fresh: zeroed and faulted in page by page for every
// picture, which costs as much as a fifth of decoding a photo.
#pragma once

#include "ffmpeg/FfmpegCalls.h"
#include "support/Failure.h"

// Lays out `frame` (its format, width and height set) as FFmpeg's own
// get_buffer2 does for `context`'s decoder, with rows and planes aligned and
// room after each plane for the decoder's wide reads and writes, in memory
// from a pool shared by every decoder. A picture keeps its memory as long
// as something holds the frame. AVERROR(ENOMEM) when there is none.
int GetReusedPictureBuffer(AVCodecContext *context, AVFrame *frame);

// Lays out `frame` (its format, width and height set) with room for at
// least `width` x `height` pixels, for a decoder that writes whole blocks
// past the picture's edges, in the same shared memory, rows aligned to 64
// bytes.
Done TakeReusedPicture(AVFrame &frame, int width, int height);

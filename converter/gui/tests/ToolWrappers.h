// SPDX-License-Identifier: MIT
// The FFmpeg command-line tools the window tests check against: ffprobe reads
// back what a conversion wrote, ffmpeg writes pictures in the formats Qt
// itself cannot.
#pragma once

#include <QColor>
#include <QMap>
#include <QSize>
#include <QString>

// The fields ffprobe gives for the video stream of `file` (codec_name,
// width, height, r_frame_rate), with "packets" (how many frames the file
// holds) and "keyPackets" (how many of them are flagged as key frames).
QMap<QString, QString> probeVideo(const QString &file);

// Writes a picture of one colour with ffmpeg, in the format its name's
// extension says; false when that failed.
bool makePicture(const QString &path, QSize size, QColor colour);

// Whether the named tool is on the PATH.
bool haveTool(const char *name);

// SPDX-License-Identifier: MIT
#include "ToolWrappers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr int toolTimeoutMs = 60000;

// Runs ffprobe on the first video stream only, with just errors on stderr, and returns its
// standard output as text; if ffprobe is missing or fails, this is whatever was printed, often
// nothing.
QString runProbe(const QStringList &arguments)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), QStringList{"-v", "error", "-select_streams", "v:0"} + arguments);
    probe.waitForFinished(toolTimeoutMs);
    return QString::fromUtf8(probe.readAllStandardOutput());
}

} // namespace

QMap<QString, QString> probeVideo(const QString &file)
{
    QMap<QString, QString> fields;
    const QString stream = runProbe({"-show_entries", "stream=codec_name,width,height,r_frame_rate", "-of",
                                     "default=noprint_wrappers=1", file});
    // Each "key=value" line splits at its first '=': "r_frame_rate=25/1" gives key r_frame_rate
    // and value "25/1", because section('=', 1) keeps everything after the first '='.
    for (const QString &line : stream.split('\n', Qt::SkipEmptyParts))
        fields.insert(line.section('=', 0, 0), line.section('=', 1));
    // With csv=p=0 each packet prints one line holding its flags, so the line count is the packet
    // count; key packets carry a "K" in their flags, which filter("K") counts.
    const QStringList flags =
        runProbe({"-show_entries", "packet=flags", "-of", "csv=p=0", file}).split('\n', Qt::SkipEmptyParts);
    fields.insert("packets", QString::number(flags.size()));
    fields.insert("keyPackets", QString::number(flags.filter("K").size()));
    return fields;
}

// Uses lavfi's colour source, e.g. "color=c=#ff0000:size=32x24", for one frame written to exactly
// `path`; success needs a finish within the timeout, a normal exit and exit code 0.
bool makePicture(const QString &path, QSize size, QColor colour)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i",
                  QStringLiteral("color=c=%1:size=%2x%3").arg(colour.name()).arg(size.width()).arg(size.height()),
                  "-frames:v", "1", "-update", "1", path});
    return ffmpeg.waitForFinished(toolTimeoutMs) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// findExecutable searches the PATH, so an empty result means the tool cannot be started by name.
bool haveTool(const char *name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// SPDX-License-Identifier: MIT
#include "Players.h"

#include "ToolWrappers.h"

#include <sstream>

namespace {

// "" when `program` is on the path, else why the test cannot use it.
std::string missingProgram(const std::string &program)
{
    // command -v is the shell's own lookup, so the answer follows the PATH that the test's shell
    // sees.
    if (RunCommand("command -v " + program + " >/dev/null 2>&1").exitCode == 0)
        return {};
    return program + " is not installed";
}

// "H:MM:SS.NNNNNNNNN", as GStreamer writes times, in seconds.
double gstreamerSeconds(const std::string &time)
{
    double hours = 0, minutes = 0, seconds = 0;
    char colon = 0;
    // The char swallows each colon. Extraction stops at the first character that cannot continue a
    // number, so text after the seconds such as ", duration" is ignored. Example:
    // "0:00:01.960000000" gives 1.96.
    std::istringstream(time) >> hours >> colon >> minutes >> colon >> seconds;
    return hours * 3600 + minutes * 60 + seconds;
}

} // namespace

Playback PlayWithMpv(const std::filesystem::path &video)
{
    Playback playback;
    playback.missing = missingProgram("mpv");
    if (!playback.missing.empty())
        return playback;
    // Null video and audio outputs with --untimed decode as fast as possible, and timeout ends a
    // hung player after 120 seconds. With only warnings and errors printed, the whole output
    // counts as complaints.
    const CommandResult played = RunCommand("timeout 120 mpv --no-config --vo=null --ao=null --untimed "
                                            "--msg-level=all=warn " + Quoted(video) + " 2>&1");
    playback.exitCode = played.exitCode;
    playback.complaints = played.output;
    return playback;
}

Playback PlayWithGstreamer(const std::filesystem::path &video)
{
    Playback playback;
    playback.missing = missingProgram("gst-launch-1.0");
    if (!playback.missing.empty())
        return playback;
    // The video's sink tells every buffer ("chain ... pts: T, duration: D");
    // the sound's, where there is sound, says nothing.
    const std::string uri = "file://" + std::filesystem::absolute(video).string();
    const CommandResult played =
        RunCommand("timeout 120 gst-launch-1.0 -v playbin uri=" + Quoted(uri) +
                   " video-sink='fakesink sync=false silent=false' audio-sink='fakesink sync=false' 2>&1");
    playback.exitCode = played.exitCode;
    std::istringstream lines(played.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("ERROR") != std::string::npos || line.find("WARNING") != std::string::npos)
            playback.complaints += line + "\n";
        const std::size_t pts = line.find("pts: ");
        const std::size_t duration = line.find("duration: ");
        if (line.find("chain") == std::string::npos || pts == std::string::npos || duration == std::string::npos)
            continue;
        ++playback.frames;
        // This is overwritten for every frame line, so the last frame decides: pts 1.96 plus
        // duration 0.04 gives 2.0.
        playback.endSeconds = gstreamerSeconds(line.substr(pts + 5)) + gstreamerSeconds(line.substr(duration + 10));
    }
    return playback;
}

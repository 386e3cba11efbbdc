#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real bitreel on its own virtual X display, in a folder holding a
# few BMP frames, saves a picture of its window and ends it.
#   window_screenshot.sh BITREEL OUTPUT.png
# Fails when the window does not come up or the program dies before it is
# ended.
set -euo pipefail
bitreel=$(realpath "$1")
output=$(realpath -m "$2")

work=$(mktemp -d)
# shellcheck source=x-display.sh
. "$(dirname "$0")/x-display.sh"
trap 'stop_display; rm -rf "$work"' EXIT

# Frames for the file list, so that the picture shows the lists filled.
mkdir "$work/frames"
ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 4 "$work/frames/frame%d.bmp"

start_display
start_bitreel "$bitreel" "$work/frames"
mkdir -p "$(dirname "$output")"
grab "$window_x" "$window_y" 377 262 "$output"
echo "picture of the window in $output"
stop_bitreel

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real bitreel on its own virtual X display, in a folder holding a
# few BMP frames, saves a picture of its window and ends it.
#   window_screenshot.sh BITREEL OUTPUT.png
# Fails when the window does not come up or the program dies before it is
# ended. Every wait has a limit.
set -euo pipefail
bitreel=$(realpath "$1")
output=$(realpath -m "$2")

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Frames for the file list, so that the picture shows the lists filled.
mkdir "$work/frames"
ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=1 -frames:v 4 "$work/frames/frame%d.bmp"

# Xvfb picks a free display itself and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

(cd "$work/frames" && exec env QT_QPA_PLATFORM=xcb "$bitreel") >"$work/bitreel.log" 2>&1 &
app_pid=$!

# With no window manager the window sits exactly where it asks to be, at
# 192, 114, with no frame around its 377 x 262 client area. The root window is
# black (-br); the window has come up once a point inside its folder list
# (8, 6 in the window) is not.
grab() { # grab X Y W H FILE [ffmpeg output options...]
  local x=$1 y=$2 w=$3 h=$4 file=$5
  shift 5
  timeout 30 ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" \
    -frames:v 1 "$@" "$file"
}
shown=""
for _ in $(seq 150); do
  kill -0 "$app_pid" 2>/dev/null || { echo "bitreel ended early:"; cat "$work/bitreel.log"; exit 1; }
  grab 200 120 1 1 "$work/probe.gray" -f rawvideo -pix_fmt gray
  if [ "$(od -An -tu1 "$work/probe.gray" | tr -d ' ')" != 0 ]; then
    shown=yes
    break
  fi
  sleep 0.2
done
[ -n "$shown" ] || { echo "the window did not appear"; cat "$work/bitreel.log"; exit 1; }
sleep 1 # let it finish painting

mkdir -p "$(dirname "$output")"
grab 192 114 377 262 "$output"
echo "picture of the window in $output"

kill -0 "$app_pid" 2>/dev/null || { echo "bitreel ended early:"; cat "$work/bitreel.log"; exit 1; }
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

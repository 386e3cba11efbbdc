# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the checks that run the real bitreel on a virtual X display of
# its own and grab pictures of its window (window_screenshot.sh,
# button_glyphs.sh). Needs Xvfb and ffmpeg; every wait has a limit. The
# caller sets `work` to a scratch folder and calls stop_display on exit.
#
# With no window manager the window sits exactly where it asks to be, at
# 192, 114, with no frame around its 377 x 262 client area.
window_x=192
window_y=114
xvfb_pid=""
app_pid=""

# Starts Xvfb, which picks a free display itself and writes its number to fd 3.
start_display() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -br -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; return 1; }
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
}

# grab X Y W H FILE [ffmpeg output options...]: a picture of that part of the
# screen.
grab() {
  local x=$1 y=$2 w=$3 h=$4 file=$5
  shift 5
  timeout 30 ffmpeg -v error -y -f x11grab -draw_mouse 0 -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" \
    -frames:v 1 "$@" "$file"
}

# start_bitreel BITREEL FOLDER [VAR=VALUE...]: runs bitreel in FOLDER with
# those variables set and waits until its window is up and painted. The root
# window is black (-br); the window has come up once a point inside its folder
# list (8, 6 in the window) is not.
start_bitreel() {
  local bitreel=$1 folder=$2
  shift 2
  (cd "$folder" && exec env QT_QPA_PLATFORM=xcb "$@" "$bitreel") >"$work/bitreel.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || { echo "bitreel ended early:"; cat "$work/bitreel.log"; return 1; }
    grab $((window_x + 8)) $((window_y + 6)) 1 1 "$work/probe.gray" -f rawvideo -pix_fmt gray
    if [ "$(od -An -tu1 "$work/probe.gray" | tr -d ' ')" != 0 ]; then
      sleep 1 # let it finish painting
      return 0
    fi
    sleep 0.2
  done
  echo "the window did not appear"
  cat "$work/bitreel.log"
  return 1
}

# Ends the bitreel started last; fails when it had ended by itself.
stop_bitreel() {
  kill -0 "$app_pid" 2>/dev/null || { echo "bitreel ended early:"; cat "$work/bitreel.log"; return 1; }
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

stop_display() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/jobs_bench.sh [BUILD_DIR]: times the jobs people do with bitreel-cli
# against ffmpeg doing the same job with its own defaults, as a user would
# type it (so libx264 with its B-frames, and no PSNR matching: see
# photo_bench.sh for that):
#
#   time-lapse:  a folder of 100 camera JPEGs (1920 x 1080) at 24 frames a
#                second, to an H.264 MP4
#   slideshow:   20 of those photos, 3 s each, fitted into 1280 x 720, with a
#                60 s song, to an H.264 MP4 with AAC sound
#   fitted:      the same 20 photos spread over the whole song (--fit-audio)
#   render:      100 PNG frames (1920 x 1080) at 25 frames a second, to FFV1
#                in Matroska
#   screenshots: a list of 100 PNG screenshots (1280 x 800), uncompressed AVI
#
# RUNS rounds (default 3) of every command in turn; medians of wall time,
# CPU time and peak memory, as in convert_bench.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/converter/bitreel-cli"
runs=${RUNS:-3}
[ -x "$cli" ] || { echo "bench: build bitreel-cli in $build first" >&2; exit 1; }

# shellcheck source=bench/rounds.sh
. "$root/bench/rounds.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/DCIM" "$work/render" "$work/shots" "$work/holiday"
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t" -frames:v 100 -q:v 3 \
  "$work/DCIM/IMG_%04d.JPG"
for i in $(seq -w 1 20); do cp "$work/DCIM/IMG_00$i.JPG" "$work/holiday/photo$i.jpg"; done
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 100 "$work/render/f%03d.png"
ffmpeg -v error -f lavfi -i "smptebars=size=1280x800:rate=25" -frames:v 100 "$work/shots/shot%03d.png"
ls "$work"/shots/*.png >"$work/list.txt"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=60" -ac 2 "$work/song.mp3"

names=() outputs=() commands=()
add() { names+=("$1"); outputs+=("$2"); shift 2; commands+=("$(printf '%q ' "$@")"); }
fit="scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2"

add "bitreel-cli time-lapse" "$work/lapse.mp4" "$cli" --quiet --fps 24 --codec h264 -o "$work/lapse.mp4" "$work/DCIM"
add "ffmpeg time-lapse" "$work/ff-lapse.mp4" ffmpeg -v error -y -framerate 24 -pattern_type glob \
  -i "$work/DCIM/*.JPG" -c:v libx264 -pix_fmt yuv420p "$work/ff-lapse.mp4"
add "bitreel-cli slideshow" "$work/show.mp4" "$cli" --quiet --hold 3 --size 1280x720 --codec h264 \
  --audio "$work/song.mp3" -o "$work/show.mp4" "$work/holiday"
add "ffmpeg slideshow" "$work/ff-show.mp4" ffmpeg -v error -y -framerate 1/3 -i "$work/holiday/photo%02d.jpg" \
  -i "$work/song.mp3" -vf "$fit" -r 1 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/ff-show.mp4"
add "bitreel-cli fitted" "$work/fitted.mp4" "$cli" --quiet --fit-audio --size 1280x720 --codec h264 \
  --audio "$work/song.mp3" -o "$work/fitted.mp4" "$work/holiday"
add "ffmpeg fitted" "$work/ff-fitted.mp4" ffmpeg -v error -y -framerate 1/3 -i "$work/holiday/photo%02d.jpg" \
  -i "$work/song.mp3" -vf "$fit" -r 25 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest "$work/ff-fitted.mp4"
add "bitreel-cli render" "$work/render.mkv" "$cli" --quiet --fps 25 --codec ffv1 -o "$work/render.mkv" \
  "$work/render/f*.png"
add "ffmpeg render" "$work/ff-render.mkv" ffmpeg -v error -y -framerate 25 -i "$work/render/f%03d.png" -c:v ffv1 \
  "$work/ff-render.mkv"
add "bitreel-cli screenshots" "$work/shots.avi" "$cli" --quiet --fps 25 --list - -o "$work/shots.avi"
add "ffmpeg screenshots" "$work/ff-shots.avi" ffmpeg -v error -y -framerate 25 -i "$work/shots/shot%03d.png" \
  -c:v rawvideo -pix_fmt bgr24 "$work/ff-shots.avi"

run_rounds "$runs"

echo "the jobs, medians of $runs alternating runs"
print_medians 26
for job in time-lapse slideshow fitted render screenshots; do
  b=$(index "bitreel-cli $job"); f=$(index "ffmpeg $job")
  printf '%-12s %.2f x ffmpeg wall, %.2f x its CPU\n' "$job:" \
    "$(echo "$(median "$b" 1) / $(median "$f" 1)" | bc -l)" "$(echo "$(median "$b" 2) / $(median "$f" 2)" | bc -l)"
done

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/photo_bench.sh [BUILD_DIR [BASELINE_CLI]]: times bitreel-cli against
# ffmpeg on the pictures people convert most: 100 JPEG photos of 1920 x 1080
# (a test pattern with film grain), made at run time.
#
#   mjpg:  bitreel-cli --codec mjpg (JPEGs stored as they are)  vs  ffmpeg -c:v copy
#   mjpg:  bitreel-cli --codec mjpg --quality 75                vs  ffmpeg -c:v mjpeg
#   divx:  bitreel-cli --codec divx --quality 76                vs  ffmpeg -c:v mpeg4
#   h264:  bitreel-cli --codec h264 (its default rate factor)   vs  ffmpeg -c:v libx264 -bf 0
#
# Each encoding ffmpeg command runs at the quantiser or rate factor whose
# PSNR against the photos comes closest to bitreel-cli's, so that both make
# the same quality. Goals: mjpg and divx at most 0.8 x ffmpeg's wall time,
# h264 at most 0.9 x, CPU time no higher than ffmpeg's; peak memory at most
# 256 MiB for mjpg and divx, and no more than ffmpeg's for h264.
#
# Then BIG_PHOTOS (default 12) photos of 4000 x 3000 to h264 against ffmpeg's
# libx264 matched the same way (goal: at most 1.0 x its wall time), and the
# quality kept before encoding: the 1080p photos stored losslessly by ffv1,
# against ffmpeg's own round trip through RGB into ffv1 (goal: within 0.5 dB
# of its PSNR against the photos).
#
# As in convert_bench.sh: RUNS rounds (default 5) of every command in turn,
# medians of wall time, CPU time and peak memory from /usr/bin/time; each run
# writes a new file. With BASELINE_CLI its runs join the rounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/converter/bitreel-cli"
baseline=${2:-}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "bench: build bitreel-cli in $build first" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "bench: no program at $baseline" >&2; exit 1; }

# shellcheck source=bench/rounds.sh
. "$root/bench/rounds.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t" -frames:v 100 -q:v 3 \
  "$work/p%03d.jpg"
ls "$work"/p*.jpg >"$work/list.txt"
photos=(-framerate 25 -i "$work/p%03d.jpg")

# psnr FILE: the average PSNR of the file's frames against the photos, in dB.
psnr() { ffmpeg -i "$1" "${photos[@]}" -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2; }

# match NAME FILE FROM TO ARGS...: the value from FROM to TO for "{}" in the
# ffmpeg ARGS whose PSNR comes closest to that of bitreel-cli's FILE; sets
# matched_value and matched_gap.
match() {
  local name=$1 file=$2 from=$3 to=$4; shift 4
  local target; target=$(psnr "$file")
  matched_value=""; matched_gap=""
  for value in $(seq "$from" "$to"); do
    ffmpeg -v error -y "${photos[@]}" "${@//\{\}/$value}" "$work/match.avi"
    local p gap; p=$(psnr "$work/match.avi")
    gap=$(echo "g = $p - $target; if (g < 0) -g else g" | bc -l)
    if [ -z "$matched_gap" ] || [ "$(echo "$gap < $matched_gap" | bc -l)" = 1 ]; then
      matched_value=$value; matched_gap=$gap
    fi
    [ "$(echo "$p < $target - 1" | bc -l)" = 1 ] && break # only worse from here on
  done
  printf '%s: bitreel-cli %.2f dB; ffmpeg matched at %s (%.2f dB apart)\n' "$name" "$target" "$matched_value" "$matched_gap"
}

names=() outputs=() commands=()
add() { names+=("$1"); outputs+=("$2"); shift 2; commands+=("$(printf '%q ' "$@")"); }
# contest NAME ARGS...: bitreel-cli (and the baseline) with ARGS, writing NAME.avi.
contest() {
  local name=$1; shift
  add "bitreel-cli $name" "$work/$name.avi" "$cli" --quiet --fps 25 "$@" --output "$work/$name.avi" -
  [ -z "$baseline" ] || add "baseline $name" "$work/base-$name.avi" "$baseline" --quiet --fps 25 "$@" \
    --output "$work/base-$name.avi" -
}
# ffmpeg_contest NAME ARGS...: ffmpeg with ARGS, writing ff-NAME.avi.
ffmpeg_contest() { local name=$1; shift; add "ffmpeg $name" "$work/ff-$name.avi" ffmpeg -v error -y "${photos[@]}" "$@" "$work/ff-$name.avi"; }

contest mjpg-as-is --codec mjpg
ffmpeg_contest mjpg-as-is -c:v copy
contest mjpg --codec mjpg --quality 75
"$cli" --quiet --fps 25 --codec mjpg --quality 75 --output "$work/mjpg.avi" - <"$work/list.txt"
match mjpg "$work/mjpg.avi" 2 31 -c:v mjpeg -q:v '{}'
ffmpeg_contest mjpg -c:v mjpeg -q:v "$matched_value"
contest divx --codec divx --quality 76
"$cli" --quiet --fps 25 --codec divx --quality 76 --output "$work/divx.avi" - <"$work/list.txt"
match divx "$work/divx.avi" 2 31 -c:v mpeg4 -bf 0 -q:v '{}'
ffmpeg_contest divx -c:v mpeg4 -bf 0 -q:v "$matched_value"
contest h264 --codec h264
"$cli" --quiet --fps 25 --codec h264 --output "$work/h264.avi" - <"$work/list.txt"
# Without B-frames, as bitreel-cli encodes: AVI keeps no timestamps for
# reordered frames, so PSNR would compare the wrong pictures.
match h264 "$work/h264.avi" 14 34 -c:v libx264 -bf 0 -crf '{}'
ffmpeg_contest h264 -c:v libx264 -bf 0 -crf "$matched_value"

big=${BIG_PHOTOS:-12}
ffmpeg -v error -f lavfi -i "testsrc2=size=4000x3000:rate=25,noise=alls=12:allf=t" -frames:v "$big" -q:v 3 \
  "$work/big%03d.jpg"
ls "$work"/big*.jpg >"$work/big.txt"
big_photos=(-framerate 25 -i "$work/big%03d.jpg")
"$cli" --quiet --fps 25 --codec h264 --output "$work/h264-12mp.avi" --list "$work/big.txt"
photos_were=("${photos[@]}")
photos=("${big_photos[@]}")
match h264-12mp "$work/h264-12mp.avi" 14 34 -c:v libx264 -bf 0 -crf '{}'
photos=("${photos_were[@]}")
add "bitreel-cli h264-12mp" "$work/h264-12mp.avi" "$cli" --quiet --fps 25 --codec h264 --output "$work/h264-12mp.avi" \
  --list "$work/big.txt"
add "ffmpeg h264-12mp" "$work/ff-h264-12mp.avi" ffmpeg -v error -y "${big_photos[@]}" -c:v libx264 -bf 0 \
  -crf "$matched_value" "$work/ff-h264-12mp.avi"

run_rounds "$runs"

echo "100 JPEG photos of 1920 x 1080, medians of $runs alternating runs"
print_medians 26
for pair in "mjpg-as-is 0.8" "mjpg 0.8" "divx 0.8" "h264 0.9" "h264-12mp 1.0"; do
  read -r name goal <<<"$pair"
  b=$(index "bitreel-cli $name"); f=$(index "ffmpeg $name")
  printf '%-10s %.2f x ffmpeg wall (goal <= %s), %.2f x its CPU (goal <= 1), peak %.1f MiB against %.1f\n' "$name:" \
    "$(echo "$(median "$b" 1) / $(median "$f" 1)" | bc -l)" "$goal" "$(echo "$(median "$b" 2) / $(median "$f" 2)" | bc -l)" \
    "$(echo "$(median "$b" 3) / 1024" | bc -l)" "$(echo "$(median "$f" 3) / 1024" | bc -l)"
done

"$cli" --quiet --fps 25 --codec ffv1 --output "$work/ffv1.avi" - <"$work/list.txt"
ffmpeg -v error -y "${photos[@]}" -pix_fmt bgr0 -c:v ffv1 "$work/ff-ffv1.avi"
ours=$(psnr "$work/ffv1.avi") theirs=$(psnr "$work/ff-ffv1.avi")
printf 'ffv1:      %.2f dB against the photos; ffmpeg through RGB %.2f dB: %.2f apart (goal <= 0.5)\n' "$ours" "$theirs" \
  "$(echo "g = $theirs - $ours; if (g < 0) -g else g" | bc -l)"

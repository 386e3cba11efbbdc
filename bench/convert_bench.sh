#!/usr/bin/env bash
# bench/convert_bench.sh [BUILD_DIR]: times bitreel-cli against ffmpeg on 300
# frames of 640 x 480, 24 bits per pixel, and measures peak memory.
#
#   plain:  bitreel-cli (dib)            vs  ffmpeg -c:v rawvideo
#   divx:   bitreel-cli --codec divx     vs  ffmpeg -c:v mpeg4 at the quantiser
#           whose PSNR on the same frames comes closest to bitreel-cli's
#
# Goals: plain in at most 0.4 x ffmpeg's time with a peak under 64 MiB; divx
# in at most 0.7 x ffmpeg's time at a PSNR within 0.1 dB. Each command runs
# RUNS times (default 5); the best time counts. Needs bitreel-cli built
# (Release or RelWithDebInfo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/converter/bitreel-cli"
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "bench: build bitreel-cli in $build first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 300 -pix_fmt bgr24 "$work/f%03d.bmp"
ls "$work"/f*.bmp >"$work/list.txt"

# best_of CMD...: the shortest wall time of $runs runs, in seconds.
best_of() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

# peak_kib CMD...: the peak resident memory of one run, in KiB.
peak_kib() {
  /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
}

# Quality 76 is quantiser 9 (31 - 76 * 29 / 100, rounded down to 9).
bitreel_plain=("$cli" --quiet --fps 25 --output "$work/plain.avi" -)
bitreel_divx=("$cli" --quiet --fps 25 --codec divx --quality 76 --output "$work/divx.avi" -)
ffmpeg_plain=(ffmpeg -v error -y -framerate 25 -i "$work/f%03d.bmp" -c:v rawvideo -pix_fmt bgr24 "$work/ff_plain.avi")
ffmpeg_divx() { ffmpeg -v error -y -framerate 25 -i "$work/f%03d.bmp" -c:v mpeg4 -qscale:v "$1" -bf 0 "$work/ff_divx.avi"; }

with_list() { "$@" <"$work/list.txt"; }

# psnr AVI: the average PSNR of the file's frames against the BMP frames, in dB.
psnr() {
  ffmpeg -i "$1" -framerate 25 -i "$work/f%03d.bmp" -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

with_list "${bitreel_divx[@]}"
psnr_bd=$(psnr "$work/divx.avi")
# The ffmpeg quantiser with the PSNR closest to bitreel-cli's, from 2 to 31.
q_fd=""; psnr_fd=""; best_gap=""
for q in $(seq 2 31); do
  ffmpeg_divx "$q"
  p=$(psnr "$work/ff_divx.avi")
  gap=$(echo "g = $p - $psnr_bd; if (g < 0) -g else g" | bc -l)
  if [ -z "$best_gap" ] || [ "$(echo "$gap < $best_gap" | bc -l)" = 1 ]; then
    q_fd=$q; psnr_fd=$p; best_gap=$gap
  fi
  [ "$(echo "$p < $psnr_bd - 1" | bc -l)" = 1 ] && break # only worse from here on
done
ffmpeg_divx "$q_fd"
s_fd=$(stat -c %s "$work/ff_divx.avi")

t_bp=$(best_of with_list "${bitreel_plain[@]}")
t_fp=$(best_of "${ffmpeg_plain[@]}")
t_bd=$(best_of with_list "${bitreel_divx[@]}")
t_fd=$(best_of ffmpeg_divx "$q_fd")
m_bp=$(peak_kib sh -c '"$@" <"$0"' "$work/list.txt" "${bitreel_plain[@]}")
m_fp=$(peak_kib "${ffmpeg_plain[@]}")
m_bd=$(peak_kib sh -c '"$@" <"$0"' "$work/list.txt" "${bitreel_divx[@]}")
s_bd=$(stat -c %s "$work/divx.avi")

printf '%-28s %8s %10s %12s\n' "300 x 640x480 24-bit" "time s" "peak MiB" "file bytes"
printf '%-28s %8.3f %10.1f %12s\n' "bitreel-cli dib" "$t_bp" "$(echo "$m_bp / 1024" | bc -l)" "$(stat -c %s "$work/plain.avi")"
printf '%-28s %8.3f %10.1f %12s\n' "ffmpeg -c:v rawvideo" "$t_fp" "$(echo "$m_fp / 1024" | bc -l)" "$(stat -c %s "$work/ff_plain.avi")"
printf '%-28s %8.3f %10.1f %12s  psnr %s\n' "bitreel-cli divx (q 9)" "$t_bd" "$(echo "$m_bd / 1024" | bc -l)" "$s_bd" "$psnr_bd"
printf '%-28s %8.3f %10s %12s  psnr %s\n' "ffmpeg -c:v mpeg4 -q:v $q_fd" "$t_fd" "" "$s_fd" "$psnr_fd"
printf 'plain: %.2f x ffmpeg (goal <= 0.4), peak %.1f MiB (goal < 64)\n' "$(echo "$t_bp / $t_fp" | bc -l)" "$(echo "$m_bp / 1024" | bc -l)"
printf 'divx:  %.2f x ffmpeg (goal <= 0.7), PSNR apart by %.2f dB (goal <= 0.1)\n' "$(echo "$t_bd / $t_fd" | bc -l)" "$best_gap"

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/convert_bench.sh [BUILD_DIR [BASELINE_CLI]]: times bitreel-cli against
# ffmpeg on 300 frames of 640 x 480, 24 bits per pixel.
#
#   plain:  bitreel-cli (dib)            vs  ffmpeg -c:v rawvideo
#   divx:   bitreel-cli --codec divx     vs  ffmpeg -c:v mpeg4 at the quantiser
#           whose PSNR on the same frames comes closest to bitreel-cli's
#
# Goals: plain in at most 0.3 x ffmpeg's wall time with a peak under 64 MiB;
# divx in at most 0.7 x ffmpeg's wall time at equal PSNR (within 0.1 dB) with
# a peak under 128 MiB.
#
# The commands run in turn, RUNS rounds of them (default 7), so that a busy
# spell of a shared machine hits them alike; each figure is the median over
# the rounds: wall time, CPU time (user + system) and peak resident memory,
# from /usr/bin/time. With BASELINE_CLI (another bitreel-cli, such as the
# last release's) its runs join the rounds, for a before-and-after. Needs
# bitreel-cli built (Release or RelWithDebInfo).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cli="$build/converter/bitreel-cli"
baseline=${2:-}
runs=${RUNS:-7}
[ -x "$cli" ] || { echo "bench: build bitreel-cli in $build first" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "bench: no program at $baseline" >&2; exit 1; }

# shellcheck source=bench/rounds.sh
. "$root/bench/rounds.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 300 -pix_fmt bgr24 "$work/f%03d.bmp"
ls "$work"/f*.bmp >"$work/list.txt"

# Quality 76 is quantiser 9 (31 - 76 * 29 / 100, rounded down to 9).
plain_args=(--quiet --fps 25 --output "$work/plain.avi" -)
divx_args=(--quiet --fps 25 --codec divx --quality 76 --output "$work/divx.avi" -)
# The baseline writes files of its own, so that the sizes below are this build's.
baseline_plain_args=(--quiet --fps 25 --output "$work/baseline_plain.avi" -)
baseline_divx_args=(--quiet --fps 25 --codec divx --quality 76 --output "$work/baseline_divx.avi" -)
ffmpeg_divx() { ffmpeg -v error -y -framerate 25 -i "$work/f%03d.bmp" -c:v mpeg4 -qscale:v "$1" -bf 0 "$work/ff_divx.avi"; }

# psnr AVI: the average PSNR of the file's frames against the BMP frames, in dB.
psnr() {
  ffmpeg -i "$1" -framerate 25 -i "$work/f%03d.bmp" -lavfi psnr -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

"$cli" "${divx_args[@]}" <"$work/list.txt"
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

# The contestants: a name, the file it writes, then the command (run with the
# frame list as input).
names=() outputs=() commands=()
add() { names+=("$1"); outputs+=("$2"); shift 2; commands+=("$(printf '%q ' "$@")"); }
add "bitreel-cli dib" "$work/plain.avi" "$cli" "${plain_args[@]}"
[ -z "$baseline" ] || add "baseline dib" "$work/baseline_plain.avi" "$baseline" "${baseline_plain_args[@]}"
add "ffmpeg -c:v rawvideo" "$work/ff_plain.avi" \
  ffmpeg -v error -y -framerate 25 -i "$work/f%03d.bmp" -c:v rawvideo -pix_fmt bgr24 "$work/ff_plain.avi"
add "bitreel-cli divx (q 9)" "$work/divx.avi" "$cli" "${divx_args[@]}"
[ -z "$baseline" ] || add "baseline divx (q 9)" "$work/baseline_divx.avi" "$baseline" "${baseline_divx_args[@]}"
add "ffmpeg -c:v mpeg4 -q:v $q_fd" "$work/ff_divx.avi" \
  ffmpeg -v error -y -framerate 25 -i "$work/f%03d.bmp" -c:v mpeg4 -qscale:v "$q_fd" -bf 0 "$work/ff_divx.avi"

run_rounds "$runs"

echo "300 frames of 640 x 480 at 24 bits, medians of $runs alternating runs"
echo "(a shared machine: other people's work shows in every figure)"
print_medians 30
printf 'file bytes: plain %s, divx %s (psnr %s), ffmpeg mpeg4 %s (psnr %s)\n' \
  "$(stat -c %s "$work/plain.avi")" "$(stat -c %s "$work/divx.avi")" "$psnr_bd" "$s_fd" "$psnr_fd"

# ratio A B COLUMN: contestant A's median over contestant B's.
ratio() { echo "$(median "$1" "$3") / $(median "$2" "$3")" | bc -l; }
bp=$(index "bitreel-cli dib"); fp=$(index "ffmpeg -c:v rawvideo")
bd=$(index "bitreel-cli divx (q 9)"); fd=$(index "ffmpeg -c:v mpeg4 -q:v $q_fd")
printf 'plain: %.2f x ffmpeg wall (goal <= 0.3), %.2f x its CPU; peak %.1f MiB (goal < 64)\n' \
  "$(ratio "$bp" "$fp" 1)" "$(ratio "$bp" "$fp" 2)" "$(echo "$(median "$bp" 3) / 1024" | bc -l)"
printf 'divx:  %.2f x ffmpeg wall (goal <= 0.7), %.2f x its CPU; peak %.1f MiB (goal < 128); PSNR apart by %.2f dB (goal <= 0.1)\n' \
  "$(ratio "$bd" "$fd" 1)" "$(ratio "$bd" "$fd" 2)" "$(echo "$(median "$bd" 3) / 1024" | bc -l)" "$best_gap"

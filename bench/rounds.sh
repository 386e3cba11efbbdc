# SPDX-License-Identifier: MIT
# The timing rounds the conversion benchmarks share; sourced, with `names`,
# `outputs` and `commands` (the contestants) and `work` (a scratch folder
# holding list.txt, each command's input) set.

# run_rounds RUNS: every command in turn, RUNS rounds of them, so that a busy
# spell of a shared machine hits them alike. One line per run in
# $work/times.<n>: wall seconds, CPU seconds, peak KiB. Every run writes a
# new file: bitreel-cli makes a file that replaces another durable (fsync)
# before renaming, which ffmpeg never does, and truncating a large old file
# would count against whoever overwrites it.
run_rounds() {
  for _ in $(seq "$1"); do
    for n in "${!commands[@]}"; do
      rm -f "${outputs[$n]}"
      /usr/bin/time -o "$work/time" -f '%e %U %S %M' bash -c "${commands[$n]}" <"$work/list.txt" >/dev/null 2>&1
      read -r wall user sys peak <"$work/time"
      echo "$wall $(echo "$user + $sys" | bc) $peak" >>"$work/times.$n"
    done
  done
}

# median N COLUMN: the median of a column of the runs of contestant N.
median() {
  cut -d' ' -f"$2" "$work/times.$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# print_medians WIDTH: a line per contestant: wall s, CPU s, peak MiB.
print_medians() {
  printf "%-$1s %8s %8s %9s\n" "" "wall s" "CPU s" "peak MiB"
  for n in "${!commands[@]}"; do
    printf "%-$1s %8.3f %8.3f %9.1f\n" "${names[$n]}" "$(median "$n" 1)" "$(median "$n" 2)" \
      "$(echo "$(median "$n" 3) / 1024" | bc -l)"
  done
}

# index NAME: the contestant's number.
index() { for n in "${!names[@]}"; do if [ "${names[$n]}" = "$1" ]; then echo "$n"; fi; done; }

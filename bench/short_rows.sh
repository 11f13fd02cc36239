#!/usr/bin/env bash
# Loads two CSV files of ROWS short rows (10 million unless given; three fields of about 20 bytes
# a row and five of about 60) with Quillbrook's loader, best of 3 (QB_COMPARE_RUNS sets another
# count), and reports MB/s, processor seconds and the memory the load added, in MB and times the
# file size: the rows where what a load keeps per record weighs most against the text.
#
# Usage: bench/short_rows.sh [BUILD_DIR] [ROWS]   (BUILD_DIR configured with -DQB_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-$root/build}
rows=${2:-10000000}
runs=${QB_COMPARE_RUNS:-3}
[ -d "$build_arg" ] || { echo "no build folder $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
generator=$build/bench/bench_import_load
# QB_BENCH_LOAD: another build's bench_import_load to load with, to compare two versions.
bench=${QB_BENCH_LOAD:-$generator}
[ -x "$generator" ] && [ -x "$bench" ] || {
  echo "no $bench: configure $build with -DQB_BENCH=ON and build bench_import_load" >&2
  exit 2
}
[[ $rows =~ ^[1-9][0-9]*$ ]] || { echo "ROWS must be a whole number, not $rows" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "QB_COMPARE_RUNS must be a whole number" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generator" --generate-short "$work" "$rows"
echo "Machine: $(nproc) cores, $(cut -d' ' -f1-3 /proc/loadavg) load average"
echo "| file                  | MB    | records  | seconds | cpu s  | MB/s  | load MB | ×file |"
echo "|-----------------------|-------|----------|---------|--------|-------|---------|-------|"
for name in short3 short5; do
  path=$work/$name.csv
  size=$(stat -c %s "$path")
  cat "$path" >/dev/null
  # Each run in a process of its own, so that its peak is its own: "SECONDS RECORDS BEFORE_KB
  # PEAK_KB CPU_SECONDS".
  for ((i = 0; i < runs; i++)); do
    "$bench" --load-only "$path" utf-8 1
  done | awk -v name="$name.csv" -v size="$size" '
    NR == 1 || $1 < s { s = $1 } NR == 1 || $5 < c { c = $5 } NR == 1 || $4 - $3 < m { m = $4 - $3 }
    { r = $2 }
    END {
      printf "| %-21s | %5.0f | %8d | %7.3f | %6.3f | %5.0f | %7.1f | %5.2f |\n", name, size / 1e6,
        r, s, c, size / 1e6 / s, m * 1024 / 1e6, m * 1024 / size
    }'
done
echo "(best of $runs; load MB: the peak resident memory less the memory before the load)"

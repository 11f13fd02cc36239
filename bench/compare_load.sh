#!/usr/bin/env bash
# Loads the four contact files of bench_import_load (CSV and tab-delimited, UTF-8 and Windows
# Latin 1, about MB megabytes each, 100 unless given) with Quillbrook's loader and, in the same
# run, reads them with `wc -l` (the scanning limit), Python's csv module and pandas' C reader.
# Reports a table per file: seconds (best of 3, page cache warm; QB_COMPARE_RUNS sets another
# count), the processor seconds (best of the runs: on a busy machine they show what waiting for
# the processor added to the seconds), MB/s, records/s, peak memory of the process and the part
# of it that the read added (both in MB and times the file size), and the ratios of Quillbrook's
# load to the three others, from the seconds.
#
# Quillbrook's load is bench_import_load --load-only: ABImportFile::Load with an observer that
# reports as the load thread does, timed in the process as the benchmark times it; the Python
# readers are timed in their process too (bench/compare_readers.py), after their imports, and
# keep all rows in memory as the load keeps its records. `wc -l` is timed as a whole command.
#
# Usage: bench/compare_load.sh [BUILD_DIR] [MB]   (BUILD_DIR configured with -DQB_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-$root/build}
megabytes=${2:-100}
runs=${QB_COMPARE_RUNS:-3}
[ -d "$build_arg" ] || { echo "no build folder $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
bench=$build/bench/bench_import_load
[ -x "$bench" ] || {
  echo "no $bench: configure $build with -DQB_BENCH=ON and build bench_import_load" >&2
  exit 2
}
[[ $megabytes =~ ^[1-9][0-9]*$ ]] || { echo "MB must be a whole number, not $megabytes" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "QB_COMPARE_RUNS must be a whole number" >&2; exit 2; }
python=/usr/bin/python3
# shellcheck source=scripts/packages.sh disable=SC1091
source "$root/scripts/packages.sh"
qb_install_bench_packages
"$python" -c 'import pandas' || { echo "pandas does not load in $python" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating four files of about $megabytes MB in $work"
QB_BENCH_IMPORT_MB=$megabytes "$bench" --generate-only "$work"
echo "Machine: $(nproc) cores, $(cut -d' ' -f1-3 /proc/loadavg) load average," \
  "transparent huge pages: $(sed 's/.*\[\(.*\)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)"

# Reads "SECONDS RECORDS RSS_BEFORE_KB PEAK_KB CPU_SECONDS" lines; prints the fewest seconds, the
# records, the memory before, the highest peak and the fewest processor seconds.
best() {
  awk 'NR == 1 || $1 < s { s = $1 } NR == 1 || $5 < c { c = $5 }
       { r = $2; b = $3; if ($4 > p) p = $4 }
       END { if (NR == 0) exit 1; print s, r, b, p, c }'
}

# `wc -l` as a whole command, best of the runs; its peak and processor seconds (to 10 ms) from
# GNU time in one more run.
measure_wc() {
  local file=$1 i start end lines
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    lines=$(wc -l <"$file")
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }') $lines 0"
  done | awk -v usage="$(/usr/bin/time -f '%M %U %S' wc -l <"$file" 2>&1 >/dev/null | tail -n 1)" \
    'BEGIN { split(usage, u, " ") } { print $1, $2, $3, u[1], u[2] + u[3] }' | best
}

# One table row: READER SECONDS RECORDS BEFORE_KB PEAK_KB CPU_SECONDS FILE_BYTES.
row() {
  awk -v name="$1" -v s="$2" -v r="$3" -v b="$4" -v p="$5" -v c="$6" -v size="$7" 'BEGIN {
    printf "| %-21s | %8.3f | %8.3f | %8.0f | %12.0f | %8.1f | %5.2f | %8.1f | %5.2f |\n",
      name, s, c, size / 1e6 / s, r / s, p * 1024 / 1e6, p * 1024 / size,
      (p - b) * 1024 / 1e6, (p - b) * 1024 / size
  }'
}

summary=()
for variant in "CSV UTF-8:contacts-utf8.csv:utf-8" \
  "CSV Windows Latin 1:contacts-1252.csv:windows-1252" \
  "Tab UTF-8:contacts-utf8.txt:utf-8" \
  "Tab Windows Latin 1:contacts-1252.txt:windows-1252"; do
  IFS=: read -r name file encoding <<<"$variant"
  path=$work/$file
  size=$(stat -c %s "$path")
  cat "$path" >/dev/null # page cache warm for every reader

  read -r wc_s wc_lines wc_before wc_peak wc_cpu < <(measure_wc "$path")
  read -r q_s q_records q_before q_peak q_cpu < <("$bench" --load-only "$path" "$encoding" "$runs" | best)
  read -r c_s c_records c_before c_peak c_cpu < <("$python" "$root/bench/compare_readers.py" csv \
    "$path" "$encoding" "$runs" | best)
  read -r p_s p_records p_before p_peak p_cpu < <("$python" "$root/bench/compare_readers.py" pandas \
    "$path" "$encoding" "$runs" | best)

  echo
  echo "$name: $file, $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB," \
    "$q_records records, $wc_lines lines"
  echo "| reader                | seconds  | cpu s    | MB/s     | records/s    | peak MB  | ×file | read MB  | ×file |"
  echo "|-----------------------|----------|----------|----------|--------------|----------|-------|----------|-------|"
  row "wc -l (lines)" "$wc_s" "$wc_lines" "$wc_before" "$wc_peak" "$wc_cpu" "$size"
  row "Quillbrook load" "$q_s" "$q_records" "$q_before" "$q_peak" "$q_cpu" "$size"
  row "Python csv" "$c_s" "$c_records" "$c_before" "$c_peak" "$c_cpu" "$size"
  row "pandas read_csv (C)" "$p_s" "$p_records" "$p_before" "$p_peak" "$p_cpu" "$size"
  if [ "$c_records" != "$q_records" ] || [ "$p_records" != "$q_records" ]; then
    echo "warning: the readers found different numbers of records" \
      "(Quillbrook $q_records, csv $c_records, pandas $p_records)"
  fi
  summary+=("$(awk -v n="$name" -v w="$wc_s" -v q="$q_s" -v c="$c_s" -v p="$p_s" \
    -v size="$size" -v qb="$q_before" -v qp="$q_peak" 'BEGIN {
    printf "| %-19s | %9.0f | %12.2f | %14.1f | %14.1f | %8.2f |", n, size / 1e6 / q, q / w,
      c / q, p / q, (qp - qb) * 1024 / size
  }')")
done

echo
echo "Quillbrook's load against the others (time ratios; above 1 in the last two: faster):"
echo "| file                | load MB/s | load / wc -l | csv / load     | pandas / load  | load mem |"
echo "|---------------------|-----------|--------------|----------------|----------------|----------|"
printf '%s\n' "${summary[@]}"
echo "(load mem: the memory the load added, times the file size; seconds are best of $runs)"

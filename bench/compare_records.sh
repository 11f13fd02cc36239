#!/usr/bin/env bash
# Prints the records of the four contact files of bench_import_load (CSV and tab-delimited, UTF-8
# and Windows Latin 1, about MB megabytes each, 100 unless given) with `quillbrook-import
# --records` and with bench/records_reference.py (Python's csv and json modules), checks that
# both write the same bytes, and times both as whole commands, best of 3 (QB_COMPARE_RUNS sets
# another count) with the page cache warm, writing to /dev/null and to a file. Reports seconds,
# processor seconds (user and system, to 10 ms: on a busy machine they show what waiting for the
# processor added), MB/s of the import file, peak memory and how many times as fast
# quillbrook-import is, from the seconds (the goal: at least 5).
#
# Usage: bench/compare_records.sh [BUILD_DIR] [MB]   (BUILD_DIR configured with -DQB_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-$root/build}
megabytes=${2:-100}
runs=${QB_COMPARE_RUNS:-3}
[ -d "$build_arg" ] || { echo "no build folder $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
bench=$build/bench/bench_import_load
program=$build/quillbrook-import
for needed in "$bench" "$program"; do
  [ -x "$needed" ] || {
    echo "no $needed: configure $build with -DQB_BENCH=ON and build" \
      "bench_import_load and quillbrook-import" >&2
    exit 2
  }
done
[[ $megabytes =~ ^[1-9][0-9]*$ ]] || { echo "MB must be a whole number, not $megabytes" >&2; exit 2; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "QB_COMPARE_RUNS must be a whole number" >&2; exit 2; }
python=/usr/bin/python3
reference=$root/bench/records_reference.py

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Generating four files of about $megabytes MB in $work"
QB_BENCH_IMPORT_MB=$megabytes "$bench" --generate-only "$work"
echo "Machine: $(nproc) cores, $(cut -d' ' -f1-3 /proc/loadavg) load average"

# Runs a command with its output to TARGET; prints "SECONDS PEAK_KB CPU_SECONDS": the fewest
# seconds, the highest peak and the fewest processor seconds of the runs (from GNU time).
measure() {
  local target=$1 i start end
  shift
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M %U %S' -o "$work/time" "$@" >"$target"
    end=$EPOCHREALTIME
    echo "$start $end $(tail -n 1 "$work/time")"
  done | awk '{ s = $2 - $1; c = $4 + $5 }
    NR == 1 || s < best { best = s } NR == 1 || c < cpu { cpu = c } $3 > peak { peak = $3 }
    END { printf "%.6f %d %.2f\n", best, peak, cpu }'
}

# One table row: COMMAND SECONDS PEAK_KB CPU_SECONDS FILE_BYTES.
row() {
  awk -v name="$1" -v s="$2" -v kb="$3" -v c="$4" -v size="$5" 'BEGIN {
    printf "| %-30s | %8.3f | %8.2f | %8.0f | %8.1f | %5.2f |\n", name, s, c, size / 1e6 / s,
      kb * 1024 / 1e6, kb * 1024 / size
  }'
}

summary=()
status=0
for variant in "CSV UTF-8:contacts-utf8.csv:utf-8" \
  "CSV Windows Latin 1:contacts-1252.csv:windows-1252" \
  "Tab UTF-8:contacts-utf8.txt:utf-8" \
  "Tab Windows Latin 1:contacts-1252.txt:windows-1252"; do
  IFS=: read -r name file encoding <<<"$variant"
  path=$work/$file
  size=$(stat -c %s "$path")
  ours=("$program" --records --quiet --encoding "$encoding" "$path")
  theirs=("$python" "$reference" "$path" "$encoding")

  "${ours[@]}" >"$work/ours.jsonl"
  "${theirs[@]}" >"$work/reference.jsonl"
  if cmp -s "$work/ours.jsonl" "$work/reference.jsonl"; then
    same="the same $(wc -l <"$work/ours.jsonl") lines"
  else
    same="DIFFERENT: $(cmp "$work/ours.jsonl" "$work/reference.jsonl" 2>&1 || true)"
    status=1
  fi
  out_size=$(stat -c %s "$work/ours.jsonl")
  rm -f "$work/reference.jsonl"

  read -r q_null q_null_kb q_null_cpu < <(measure /dev/null "${ours[@]}")
  read -r q_file q_file_kb q_file_cpu < <(measure "$work/ours.jsonl" "${ours[@]}")
  read -r p_null p_null_kb p_null_cpu < <(measure /dev/null "${theirs[@]}")
  read -r p_file p_file_kb p_file_cpu < <(measure "$work/reference.jsonl" "${theirs[@]}")
  rm -f "$work/ours.jsonl" "$work/reference.jsonl"

  echo
  echo "$name: $file, $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB in," \
    "$(awk -v s="$out_size" 'BEGIN { printf "%.1f", s / 1e6 }') MB of JSON out; output: $same"
  echo "| command                        | seconds  | cpu s    | MB/s     | peak MB  | ×file |"
  echo "|--------------------------------|----------|----------|----------|----------|-------|"
  row "quillbrook-import > /dev/null" "$q_null" "$q_null_kb" "$q_null_cpu" "$size"
  row "quillbrook-import > file" "$q_file" "$q_file_kb" "$q_file_cpu" "$size"
  row "Python csv + json > /dev/null" "$p_null" "$p_null_kb" "$p_null_cpu" "$size"
  row "Python csv + json > file" "$p_file" "$p_file_kb" "$p_file_cpu" "$size"
  summary+=("$(awk -v n="$name" -v qn="$q_null" -v qf="$q_file" -v pn="$p_null" -v pf="$p_file" \
    -v qc="$q_null_cpu" -v pc="$p_null_cpu" \
    'BEGIN { printf "| %-19s | %14.1f | %11.1f | %17.1f |", n, pn / qn, pf / qf, pc / qc }')")
done

echo
echo "How many times as fast quillbrook-import --records is as Python's csv + json (goal: 5):"
echo "| file                | to /dev/null   | to a file   | cpu, to /dev/null |"
echo "|---------------------|----------------|-------------|-------------------|"
printf '%s\n' "${summary[@]}"
if [ "$status" -ne 0 ]; then
  echo "The outputs differ (see above)." >&2
fi
exit "$status"

#!/usr/bin/env bash
# Loads a workbook of about 50 MB (300 000 contact rows, made by bench/make_xlsx.py; ROWS sets
# another count) with quillbrook-import --records and with Python's openpyxl in read-only mode,
# each keeping every row, and reports for each the seconds and the peak memory that
# /usr/bin/time -v measures (best of 3 runs, page cache warm; QB_COMPARE_RUNS sets another
# count), beside the file's size and its unpacked size, and the ratios of the two.
# quillbrook-import's time includes writing the records as JSON to /dev/null.
#
# Usage: bench/xlsx_load.sh [BUILD_DIR] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-$root/build}
rows=${2:-300000}
runs=${QB_COMPARE_RUNS:-3}
[ -d "$build_arg" ] || { echo "no build folder $build_arg" >&2; exit 2; }
build=$(cd "$build_arg" && pwd)
importer=$build/quillbrook-import
[ -x "$importer" ] || { echo "no $importer: build quillbrook-import" >&2; exit 2; }
[[ $rows =~ ^[1-9][0-9]*$ ]] || { echo "ROWS must be a whole number, not $rows" >&2; exit 2; }
python=/usr/bin/python3
"$python" -c 'import openpyxl' || { echo "openpyxl does not load in $python" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/contacts.xlsx
echo "Generating $rows rows in $book"
"$python" "$root/bench/make_xlsx.py" "$book" "$rows"
size=$(stat -c %s "$book")
unpacked=$("$python" -c 'import sys, zipfile
print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' "$book")

# Runs a command RUNS times; prints the best seconds and the peak memory in kB of that run.
measure() {
  local best_seconds="" best_memory=""
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
    read -r seconds memory <"$work/time"
    if [ -z "$best_seconds" ] || awk "BEGIN{exit !($seconds < $best_seconds)}"; then
      best_seconds=$seconds
      best_memory=$memory
    fi
  done
  echo "$best_seconds $best_memory"
}

read -r qb_seconds qb_memory < <(measure "$importer" --records -q "$book")
read -r py_seconds py_memory < <(measure "$python" "$root/bench/openpyxl_read.py" "$book")
records=$("$importer" --records -q "$book" | wc -l)
awk -v size="$size" -v unpacked="$unpacked" -v records="$records" \
    -v qs="$qb_seconds" -v qm="$qb_memory" -v ps="$py_seconds" -v pm="$py_memory" 'BEGIN {
  printf "file %.1f MB, unpacked %.1f MB, %d records\n", size / 1e6, unpacked / 1e6, records
  printf "%-28s %9s %12s %16s\n", "reader", "seconds", "peak MB", "peak / unpacked"
  printf "%-28s %9.2f %12.1f %16.2f\n", "quillbrook-import --records", qs, qm / 1024,
         qm * 1024 / unpacked
  printf "%-28s %9.2f %12.1f %16.2f\n", "openpyxl read_only", ps, pm / 1024, pm * 1024 / unpacked
  printf "quillbrook is %.1f times as fast as openpyxl\n", ps / qs
}'

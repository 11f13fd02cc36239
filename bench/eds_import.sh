#!/usr/bin/env bash
# Imports the same generated contacts into Evolution Data Server's built-in address book with
# quillbrook-import and with a bare libebook client adding the cards quillbrook-import writes to
# a vCard folder, in groups of the same size (bench_eds_bare_client), in one D-Bus session of the
# bench's own with a throw-away home (tests/eds/run_eds.sh). The address book is emptied before
# each run; each client runs RUNS times, taking turns, and the medians are reported with the
# ratio of speeds. quillbrook-import runs once as it is and once with the duplicate check on
# (--duplicates skip into the emptied book). Last, the same file imported again with the check on
# into the book holding every card already (all skipped): the time the check's read of a full
# book takes, which has no bare client to compare with.
# Usage: bench/eds_import.sh [BUILD_DIR] [ROWS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-10000}
runs=${3:-3}
program=$build/quillbrook-import
bare=$build/bench/bench_eds_bare_client
for needed in "$program" "$bare"; do
  [ -x "$needed" ] || { echo "no $needed; build it first" >&2; exit 2; }
done
if [ -z "${QB_EDS_SESSION:-}" ]; then
  exec "$root/tests/eds/run_eds.sh" "$0" "$build" "$rows" "$runs"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The contacts and map of bench/cli_import.sh.
sed -n '/^awk -v rows/,/^MAP$/p' "$root/bench/cli_import.sh" | sed "s|\$work|$work|g; s|\$group|Benchmark|g; s|\$rows|$rows|g" >"$work/make.sh"
bash "$work/make.sh"
XDG_CONFIG_HOME=$work/config "$program" --quiet --map "$work/contacts.map" --store "$work/folder" \
  "$work/contacts.csv" >/dev/null
cards=$(find "$work/folder" -maxdepth 1 -name '*.vcf' | wc -l)
group=$(sed -n 's/.*kGroupSize = \([0-9]*\);.*/\1/p' "$root/src/eds/ABEdsBackEnd.h")

books() { /usr/bin/python3 "$root/tests/eds/eds_books.py" "$@"; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A first import starts the address book's factory and warms its files; it is not counted.
books clear ""
"$bare" "$work/folder" "$group"
for run in $(seq "$runs"); do
  books clear ""
  seconds "$bare" "$work/folder" "$group" >>"$work/bare"
  [ "$(books uids "" | wc -l)" -eq "$cards" ] || { echo "bare client: not every card" >&2; exit 1; }
  books clear ""
  seconds env XDG_CONFIG_HOME="$work/config" "$program" --quiet --map "$work/contacts.map" \
    --store eds: "$work/contacts.csv" >>"$work/quillbrook"
  [ "$(books uids "" | wc -l)" -eq "$cards" ] || { echo "quillbrook: not every card" >&2; exit 1; }
  books clear ""
  seconds env XDG_CONFIG_HOME="$work/config" "$program" --quiet --map "$work/contacts.map" \
    --duplicates skip --store eds: "$work/contacts.csv" >>"$work/checked"
  [ "$(books uids "" | wc -l)" -eq "$cards" ] || { echo "quillbrook: not every card" >&2; exit 1; }
done
books clear ""
"$bare" "$work/folder" "$group"
for run in $(seq "$runs"); do
  seconds env XDG_CONFIG_HOME="$work/config" "$program" --quiet --map "$work/contacts.map" \
    --duplicates skip --store eds: "$work/contacts.csv" >>"$work/again"
done
[ "$(books uids "" | wc -l)" -eq "$cards" ] || { echo "quillbrook: a held card added again" >&2; exit 1; }
again=$(median <"$work/again")
checked=$(median <"$work/checked")
ours=$(median <"$work/quillbrook")
floor=$(median <"$work/bare")
printf '%s cards in groups of %s, medians of %s runs\n' "$cards" "$group" "$runs"
printf '%-12s %8s %9s %10s\n' client seconds cards/s "of bare"
printf '%-12s %8.2f %9.0f %10.2f\n' bare "$floor" "$(echo "$cards / $floor" | bc -l)" 1
printf '%-12s %8.2f %9.0f %10.2f\n' quillbrook "$ours" "$(echo "$cards / $ours" | bc -l)" \
  "$(echo "$floor / $ours" | bc -l)"
printf '%-12s %8.2f %9.0f %10.2f\n' "+ check" "$checked" "$(echo "$cards / $checked" | bc -l)" \
  "$(echo "$floor / $checked" | bc -l)"
printf '%-12s %8.2f %9.0f %10s\n' "again, held" "$again" "$(echo "$cards / $again" | bc -l)" "-"

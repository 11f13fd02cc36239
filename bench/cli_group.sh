#!/usr/bin/env bash
# Imports two people with --group into a store that already holds ROWS cards and reports the
# milliseconds of each run: without the store's index (every card is read, the index is written),
# with it, and both again with the page cache dropped when this runs as root and may drop it.
# Usage: bench/cli_group.sh [BUILD_DIR] [ROWS] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-100000}
runs=${3:-3}
program=$build/quillbrook-import
[ -x "$program" ] || { echo "no $program; build it first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
store=$work/store
mkdir -p "$store"

# Cards as another vCard program would leave them, one in ten in one of twenty groups.
awk -v rows="$rows" -v store="$store" 'BEGIN {
  for (i = 1; i <= rows; i++) {
    file = sprintf("%s/card-%06d.vcf", store, i)
    printf "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-%06d\r\nFN:Person %d\r\nN:%d;Person;;;\r\n", i, i, i > file
    printf "EMAIL;TYPE=INTERNET:person%d@example.org\r\nTEL;TYPE=CELL:+31 6 5550 %04d\r\n", i, i % 10000 > file
    if (i % 10 == 0) printf "CATEGORIES:Group %d\r\n", i % 20 > file
    printf "END:VCARD\r\n" > file
    close(file)
  }
}'
printf 'First Name,Last Name\nAnn,Berg\nBob,Smit\n' > "$work/two.csv"
cat > "$work/two.map" <<'MAP'
<?xml version="1.0"?>
<Map Version="2.0" AddressBook="Apple Address Book" Group="" RangeStart="2" RangeEnd="-1">
  <Link><AddressBookField ID="FirstName"/><ImportField Index="0"/></Link>
  <Link><AddressBookField ID="LastName"/><ImportField Index="1"/></Link>
</Map>
MAP

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"

can_drop=no
if [ -w /proc/sys/vm/drop_caches ] && sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
  can_drop=yes
fi

# One import of the two people; prints its wall-clock milliseconds.
import_once() {
  local start end
  start=$(date +%s%N)
  "$program" --quiet --encoding utf-8 --map "$work/two.map" --group "Group 7" \
    --store "$store" "$work/two.csv" >/dev/null
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# measure LABEL without|with warm|cold: the median of RUNS imports, in milliseconds.
measure() {
  local label=$1 index=$2 cache=$3 times=()
  for ((run = 0; run < runs; run++)); do
    [ "$index" = without ] && rm -f "$store/.quillbrook/index"
    if [ "$cache" = cold ]; then sync; echo 3 >/proc/sys/vm/drop_caches; fi
    times+=("$(import_once)")
  done
  printf '%s: median %s ms of %s\n' "$label" \
    "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")" "${times[*]}"
}

echo "store: $rows cards, $(du -sh "$store" | cut -f1); page cache can be dropped: $can_drop"
measure "without the index, warm" without warm
measure "with the index, warm" with warm
if [ "$can_drop" = yes ]; then
  measure "without the index, cold" without cold
  measure "with the index, cold" with cold
fi
echo "cards now: $(find "$store" -maxdepth 1 -name '*.vcf' | wc -l)"

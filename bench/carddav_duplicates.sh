#!/usr/bin/env bash
# The duplicate check against a Radicale address book, started on 127.0.0.1 with a throw-away
# folder: the import of ROWS generated contacts into it, then a dry run of the same file with
# --duplicates skip with the CardDAV cache cold (every card fetched by addressbook-multiget) and
# warm (one PROPFIND, nothing fetched). Usage: bench/carddav_duplicates.sh [BUILD_DIR] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-2000}
program=$build/quillbrook-import
python=/usr/bin/python3
[ -x "$program" ] || { echo "no $program; build it first" >&2; exit 2; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The contacts and map of bench/cli_import.sh, smaller.
sed -n '/^awk -v rows/,/^MAP$/p' "$root/bench/cli_import.sh" | sed "s|\$work|$work|g; s|\$group|Benchmark|g; s|\$rows|$rows|g" >"$work/make.sh"
bash "$work/make.sh"

port=$("$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
data=$work/radicale
mkdir -p "$data"
printf 'user:secret\n' >"$data/users"
printf '[server]\nhosts = 127.0.0.1:%s\n[auth]\ntype = htpasswd\nhtpasswd_filename = %s\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = %s\n[logging]\nlevel = warning\n' \
  "$port" "$data/users" "$data/collections" >"$data/config"
"$python" -m radicale --config "$data/config" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  (echo >/dev/tcp/127.0.0.1/"$port") 2>/dev/null && break
  sleep 0.1
done

run() {
  local start end
  start=$(date +%s.%N)
  XDG_CONFIG_HOME=$work/config "$program" --quiet --map "$work/contacts.map" \
    --store "http://user@127.0.0.1:$port/" --password-command 'echo secret' "$@" \
    "$work/contacts.csv" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

import=$(run)
rm -f "$work"/config/Quillbrook/carddav-cache-*
cold=$(run --dry-run --duplicates skip)
warm=$(run --dry-run --duplicates skip)
printf '%-34s %8.2f s\n' "import of $rows contacts" "$import" \
  "dry run, skip, cache cold" "$cold" "dry run, skip, cache warm" "$warm"
printf 'warm check / import: %.3f\n' "$(echo "$warm / $import" | bc -l)"

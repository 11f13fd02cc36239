#!/usr/bin/env bash
# Uploads the same generated contacts into Radicale and into Xandikos, each started on 127.0.0.1
# with a throw-away folder: with quillbrook-import, with vdirsyncer (from the vCard folder that
# quillbrook-import makes of the same file) and with a bare keep-alive client doing the same PUTs
# with as many requests in flight (bench/carddav_bare_client.py), each into an address book of
# its own; quillbrook-import also once with the duplicate check on (--duplicates skip). Reports
# cards a second, the ratios to the bare client, and quillbrook-import's processor time per card.
# Usage: bench/carddav_upload.sh [BUILD_DIR] [ROWS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rows=${2:-1000}
program=$build/quillbrook-import
python=/usr/bin/python3
in_flight=4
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
XDG_CONFIG_HOME=$work/config "$program" --quiet --map "$work/contacts.map" --store "$work/folder" \
  "$work/contacts.csv" >/dev/null
cards=$(find "$work/folder" -maxdepth 1 -name '*.vcf' | wc -l)

free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_port() {
  for _ in $(seq 100); do
    (echo >/dev/tcp/127.0.0.1/"$1") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# An empty address book at the URL (extended MKCOL).
make_book() {
  curl -sf -o /dev/null "${auth[@]}" -X MKCOL -H 'Content-Type: application/xml' --data \
    '<mkcol xmlns="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><c:addressbook/></resourcetype></prop></set></mkcol>' \
    "$1"
}
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

printf '%-9s %-16s %8s %9s %10s\n' server client seconds cards/s "of bare"
for server in radicale xandikos; do
  port=$(free_port)
  data=$work/$server
  mkdir -p "$data"
  if [ "$server" = radicale ]; then
    printf 'user:secret\n' >"$data/users"
    printf '[server]\nhosts = 127.0.0.1:%s\n[auth]\ntype = htpasswd\nhtpasswd_filename = %s\nhtpasswd_encryption = plain\n[storage]\nfilesystem_folder = %s\n[logging]\nlevel = warning\n' \
      "$port" "$data/users" "$data/collections" >"$data/config"
    "$python" -m radicale --config "$data/config" >/dev/null 2>&1 &
    home=http://127.0.0.1:$port/user/
    auth=(-u user:secret)
    credentials=(user secret)
  else
    xandikos -d "$data/store" -p "$port" -l 127.0.0.1 --autocreate \
      --current-user-principal /user/ >/dev/null 2>&1 &
    home=http://127.0.0.1:$port/user/contacts/
    auth=()
    credentials=()
  fi
  server_pid=$!
  wait_port "$port"
  # The principal and home exist once an authenticated request has been made.
  curl -sf -o /dev/null "${auth[@]}" -X PROPFIND -H 'Depth: 0' "$home" || true

  make_book "${home}bare/"
  bare=$(seconds "$python" "$root/bench/carddav_bare_client.py" "$work/folder" "${home}bare/" \
    "$in_flight" "${credentials[@]}")

  make_book "${home}vdirsyncer/"
  mkdir -p "$work/$server-status"
  cat >"$work/$server.conf" <<CONF
[general]
status_path = "$work/$server-status/"
[pair upload]
a = "folder"
b = "server"
collections = null
[storage folder]
type = "filesystem"
path = "$work/folder/"
fileext = ".vcf"
[storage server]
type = "carddav"
url = "${home}vdirsyncer/"
$( [ "$server" = radicale ] && printf 'username = "user"\npassword = "secret"\n' )
CONF
  vdirsyncer -c "$work/$server.conf" discover upload >/dev/null 2>&1
  vdir=$(seconds vdirsyncer -c "$work/$server.conf" sync)

  make_book "${home}quillbrook/"
  address=${home}quillbrook/
  [ "$server" = radicale ] && address=http://user@127.0.0.1:$port/user/quillbrook/
  /usr/bin/time -f '%e %U %S' -o "$work/time" env XDG_CONFIG_HOME="$work/config" \
    "$program" --quiet --map "$work/contacts.map" --store "$address" \
    --password-command 'echo secret' "$work/contacts.csv" >/dev/null
  read -r ours user system <"$work/time"

  # The same import with the duplicate check on, into an empty book of its own.
  make_book "${home}checked/"
  address=${home}checked/
  [ "$server" = radicale ] && address=http://user@127.0.0.1:$port/user/checked/
  checked=$(seconds env XDG_CONFIG_HOME="$work/config" "$program" --quiet \
    --map "$work/contacts.map" --store "$address" --duplicates skip \
    --password-command 'echo secret' "$work/contacts.csv")

  for client in quillbrook "+ check" vdirsyncer bare; do
    case $client in
      quillbrook) s=$ours ;;
      "+ check") s=$checked ;;
      vdirsyncer) s=$vdir ;;
      bare) s=$bare ;;
    esac
    printf '%-9s %-16s %8.1f %9.1f %10.2f\n' "$server" "$client" "$s" \
      "$(echo "$cards / $s" | bc -l)" "$(echo "$bare / $s" | bc -l)"
  done
  printf '%-9s quillbrook processor time per card: %.3f ms (user %s s, system %s s, %s cards)\n' \
    "$server" "$(echo "($user + $system) * 1000 / $cards" | bc -l)" "$user" "$system" "$cards"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done

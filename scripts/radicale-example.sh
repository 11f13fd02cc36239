#!/bin/sh
# Starts a throw-away Radicale CardDAV server on http://127.0.0.1:5232/ with one user, "user",
# password "secret", and no address book yet; Ctrl-C stops it and removes its folder.
set -eu
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
trap 'exit 130' INT TERM
printf 'user:secret\n' >"$folder/users"
cat >"$folder/config" <<CONFIG
[server]
hosts = 127.0.0.1:5232
[auth]
type = htpasswd
htpasswd_filename = $folder/users
htpasswd_encryption = plain
[storage]
filesystem_folder = $folder/collections
[rights]
type = owner_only
CONFIG
echo "Radicale on http://127.0.0.1:5232/ (user \"user\", password \"secret\"); Ctrl-C stops it."
/usr/bin/python3 -m radicale --config "$folder/config"

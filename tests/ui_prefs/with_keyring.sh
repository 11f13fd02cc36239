#!/bin/sh
# Runs a test program inside its own D-Bus session with a fresh, unlocked GNOME Keyring, so that
# the secret-service tests reach a real service and never the user's own keyring.
# Usage: dbus-run-session -- with_keyring.sh PROGRAM [ARGUMENTS...]
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The keyring's password comes on standard input; the daemon leaves with the session's bus.
printf 'test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
QB_SECRET_SERVICE=1 "$@"

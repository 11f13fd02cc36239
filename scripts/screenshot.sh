#!/usr/bin/env bash
# Remakes docs/screenshot.png: the import window on examples/contacts.map with examples/contacts.csv
# loaded, as the program draws it, grabbed on Qt's offscreen platform (no display needed). Builds
# quillbrook first when needed. Usage: scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
output=${1:-$root/docs/screenshot.png}
build=${QB_BUILD_DIR:-$root/build}

(
  cd "$root"
  source scripts/packages.sh
  qb_install_missing_packages
  qb_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
) >&2

# A fresh preferences file, so the picture is in English whatever this machine's user chose.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$(dirname "$output")"
# The window shows the import file's path: a short neutral one, not this checkout's.
neutral=/tmp/x
mkdir -p "$neutral"
cp "$root/examples/contacts.map" "$root/examples/contacts.csv" "$neutral/"
trap 'rm -rf "$scratch"; rm -f "$neutral/contacts.map" "$neutral/contacts.csv"' EXIT
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$scratch" XDG_DATA_HOME="$scratch" \
  "$build/quillbrook" --screenshot "$output" "$scratch/Quillbrook Preferences" \
  "$neutral/contacts.map" "$neutral/contacts.csv"
echo "Wrote $output"

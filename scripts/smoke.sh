#!/usr/bin/env bash
# Starts the built programs as a user would: both answer --version with the project's version,
# and the desktop program opens a window on the offscreen platform, draws it and quits.
# Usage: scripts/smoke.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "Usage: $0 BUILD_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
# The project's version as the programs write it: a bug number of 0 left out, then any stage
# letter and build number of a version before release.
version=$(sed -n 's/^project(Quillbrook VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
version=${version%.0}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own, so no preferences of this machine's user are read or written; in a
# sanitizer build, Qt's allocations kept for the whole run are not leaks of ours.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LSAN_OPTIONS=suppressions=$source_dir/tests/ui_support/lsan.supp:print_suppressions=0

fail() {
  echo "smoke: $*" >&2
  exit 1
}

for program in quillbrook quillbrook-import; do
  echo "-- $program --version"
  output=$(timeout 60 "$build/$program" --version) || fail "$program --version failed ($?)"
  echo "$output"
  [[ $output =~ ^(Quillbrook|quillbrook-import)\ ${version//./\\.}([dab][0-9]+)?$ ]] ||
    fail "$program --version printed \"$output\", not version $version"
done

echo "-- quillbrook opens a window and quits"
cp "$source_dir/examples/contacts.map" "$source_dir/examples/contacts.csv" "$work/"
QT_QPA_PLATFORM=offscreen timeout 120 "$build/quillbrook" --screenshot "$work/window.png" \
  "$work/Quillbrook Preferences" "$work/contacts.map" "$work/contacts.csv" ||
  fail "quillbrook did not open, draw and close its window ($?)"
[ -s "$work/window.png" ] || fail "quillbrook drew no window"
echo "smoke: both programs start"

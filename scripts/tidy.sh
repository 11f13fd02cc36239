#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on the program's C++ files (src/) that a change touches: those that
# differ from BASE (default main), committed or not; a changed header brings in the .cpp file of
# the same name. The tests are left out: GoogleTest's macros trip the macro checks.
# Usage: scripts/tidy.sh [BASE] — needs a configured build folder (QB_TIDY_BUILD, default build)
# for compile_commands.json. Too slow for ./test on every file; run it before a commit.
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-main}
build=${QB_TIDY_BUILD:-build}
[ -f "$build/compile_commands.json" ] ||
  { echo "tidy: configure $build first (cmake -S . -B $build)" >&2; exit 2; }
mapfile -t changed < <({ git diff --name-only --diff-filter=d "$base" -- 'src/*.cpp' 'src/*.h'
                         git ls-files --others --exclude-standard -- 'src/*.cpp' 'src/*.h'; } | sort -u)
files=()
for file in "${changed[@]}"; do
  source=${file%.h}
  source=${source%.cpp}.cpp
  if [ -f "$source" ] && grep -qF "/$source\"" "$build/compile_commands.json"; then
    files+=("$source")
  fi
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | sort -u | sed '/^$/d')
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no C++ file of the build changed since $base"
  exit 0
fi
echo "tidy: ${#files[@]} file(s) changed since $base"
# The build may be GCC's: its own warning options mean nothing to clang and are no finding.
clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option "${files[@]}"

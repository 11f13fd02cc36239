#!/usr/bin/env bash
# Installs a configured build into a temporary root and checks what lands there with the
# desktop's own validators, then builds the Debian package with CPack and checks it with lintian.
# Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "Usage: $0 BUILD_DIR" >&2
  exit 2
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
app_id=org.quillbrook.Quillbrook

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
share=$root/usr/share

fail() {
  echo "check-install: $*" >&2
  exit 1
}

echo "-- Install into a temporary root"
cmake --build "$build" --target quillbrook quillbrook-import quillbrook_compressed_docs
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/bin/quillbrook
  usr/bin/quillbrook-import
  usr/share/applications/$app_id.desktop
  usr/share/icons/hicolor/scalable/apps/quillbrook.svg
  usr/share/mime/packages/quillbrook-map.xml
  usr/share/metainfo/$app_id.metainfo.xml
  usr/share/man/man1/quillbrook.1.gz
  usr/share/man/man1/quillbrook-import.1.gz
  usr/share/man/nl/man1/quillbrook.1.gz
  usr/share/man/fr/man1/quillbrook.1.gz
  usr/share/man/nl/man1/quillbrook-import.1.gz
  usr/share/man/fr/man1/quillbrook-import.1.gz
  usr/share/doc/quillbrook/copyright
  usr/share/doc/quillbrook/changelog.gz
)
for file in "${expected[@]}"; do
  [ -f "$root/$file" ] || fail "not installed: /$file"
done
[ -x "$root/usr/bin/quillbrook" ] && [ -x "$root/usr/bin/quillbrook-import" ] ||
  fail "the programs are not executable"

echo "-- desktop-file-validate"
desktop_file=$share/applications/$app_id.desktop
desktop-file-validate "$desktop_file"
# The entry must name what is installed: its program and its icon.
grep -qx 'Exec=quillbrook %F' "$desktop_file" || fail "Exec line is not 'quillbrook %F'"
grep -qx 'Icon=quillbrook' "$desktop_file" || fail "Icon is not the installed quillbrook icon"

echo "-- appstreamcli validate"
appstreamcli validate --no-net --strict --explain "$share/metainfo/$app_id.metainfo.xml"
version=$(sed -n 's/^project(Quillbrook VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" ||
  fail "the metainfo file's release is not $version"

echo "-- xmllint and update-mime-database"
mime_file=$share/mime/packages/quillbrook-map.xml
xmllint --noout "$mime_file"
# shared-mime-info ships its grammar as the internal DTD of its own database file.
system_database=/usr/share/mime/packages/freedesktop.org.xml
if [ -f "$system_database" ]; then
  sed -n '/^<!DOCTYPE mime-info \[/,/^\]>/p' "$system_database" | sed '1d;$d' >"$work/mime-info.dtd"
  [ -s "$work/mime-info.dtd" ] || fail "no DTD found in $system_database"
  xmllint --noout --dtdvalid "$work/mime-info.dtd" "$mime_file"
fi
# Compiles the type as a desktop would; its warnings mean a rule it could not read.
update-mime-database -V "$share/mime" >"$work/update-mime.log" 2>&1 ||
  { cat "$work/update-mime.log" >&2; fail "update-mime-database failed"; }
if grep -i 'warn\|error\|unknown' "$work/update-mime.log" >&2; then
  fail "update-mime-database complained"
fi
# The type goes by content: a map file of ours is claimed under any name, another .map is not.
if command -v gio >/dev/null; then
  content_type() {
    XDG_DATA_DIRS=$share:/usr/share XDG_DATA_HOME=$work/no-data-home \
      gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'
  }
  cp "$source_dir/examples/contacts.map" "$work/contacts.map"
  cp "$source_dir/examples/contacts.map" "$work/Saved mapping"
  printf 'Memory Configuration\n\nName             Origin             Length\n' >"$work/linker.map"
  printf '<?xml version="1.0"?>\n<map name="level"/>\n' >"$work/level.map"
  [ "$(content_type "$work/contacts.map")" = application/x-quillbrook-map ] ||
    fail "a map file is $(content_type "$work/contacts.map")"
  [ "$(content_type "$work/Saved mapping")" = application/x-quillbrook-map ] ||
    fail "a map file without extension is $(content_type "$work/Saved mapping")"
  for other in linker.map level.map; do
    [ "$(content_type "$work/$other")" != application/x-quillbrook-map ] ||
      fail "$other is claimed as a map file"
  done
fi

# What dpkg-buildflags asks of a Debian binary, read from the programs under a root folder.
check_hardening() {
  local program binary symbols
  for program in quillbrook quillbrook-import; do
    binary=$1/usr/bin/$program
    readelf -hW "$binary" | grep -q 'Type:.*DYN' || fail "$binary is not position-independent"
    readelf -lW "$binary" | grep -q GNU_RELRO || fail "$binary has no read-only relocations"
    readelf -dW "$binary" | grep -qE 'BIND_NOW|FLAGS.*NOW' || fail "$binary is not bound at start"
    symbols=$(readelf --dyn-syms -W "$binary")
    grep -q __stack_chk_fail <<<"$symbols" || fail "$binary has no stack protector"
    grep -E '__[a-z0-9_]+_chk\b' <<<"$symbols" | grep -vq __stack_chk ||
      fail "$binary calls no fortified functions"
  done
}

echo "-- hardening"
check_hardening "$root"

echo "-- man"
for page in {,nl/,fr/}man1/quillbrook{,-import}; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$share/man/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man reports for $page.1: $warnings"
done

echo "-- cpack -G DEB"
rm -f "$build"/quillbrook_*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$build"/quillbrook_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single package"
deb=${debs[0]}
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | awk '{print $1, $6}'
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps has read the programs: the libraries they link name their packages.
for library in libqt6widgets6 libpugixml1v5 libc6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# The packaged programs, not only the installed ones.
dpkg-deb -x "$deb" "$work/deb"
check_hardening "$work/deb"
changelog_version=$(dpkg-parsechangelog -l "$source_dir/desktop/changelog" -S Version)
[ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "desktop/changelog's latest entry is $changelog_version, the package $(dpkg-deb -f "$deb" Version)"

echo "-- lintian"
lintian --fail-on error,warning --info "$deb"
echo "check-install: all checks passed for $deb"

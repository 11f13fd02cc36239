#!/bin/sh
# Runs a test program with Evolution Data Server in a D-Bus session of its own and a throw-away
# home, so that the tests never touch the user's address books. D-Bus starts the source registry
# and the address-book factory when the program first asks; they are stopped before the session
# ends, and the script checks that none is left.
# Usage: run_eds.sh PROGRAM [ARGUMENTS...]
set -eu
if [ -z "${QB_EDS_SESSION:-}" ]; then
  # D-Bus starts the registry and the factory from their service files (evolution-data-server).
  for service in Sources5 AddressBook10; do
    if [ ! -e "/usr/share/dbus-1/services/org.gnome.evolution.dataserver.$service.service" ]; then
      echo "run_eds.sh: no D-Bus service file for Evolution Data Server's $service" >&2
      exit 1
    fi
  done
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/run"
  chmod 700 "$home/run"
  # A second address book beside the built-in "Personal", for the tests that choose one by name.
  mkdir -p "$home/config/evolution/sources"
  printf '[Data Source]\nDisplayName=Work\nEnabled=true\nParent=local-stub\n\n[Address Book]\nBackendName=local\n' \
    >"$home/config/evolution/sources/quillbrook-work.source"
  status=0
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run" QB_EDS_SESSION="$home" \
    GSETTINGS_BACKEND=memory dbus-run-session -- "$0" "$@" || status=$?
  # The services of that session, found by the home they were given.
  left=""
  for environ in /proc/[0-9]*/environ; do
    if grep -qs "QB_EDS_SESSION=$home" "$environ"; then
      pid=${environ#/proc/}
      left="$left ${pid%/environ}"
    fi
  done
  if [ -n "$left" ]; then
    echo "run_eds.sh: processes left running:$left" >&2
    kill $left 2>/dev/null || true
    exit 1
  fi
  exit "$status"
fi
# Inside the session: run the program, then stop the services D-Bus started for it.
status=0
"$@" || status=$?
for environ in /proc/[0-9]*/environ; do
  if grep -qs "QB_EDS_SESSION=$QB_EDS_SESSION" "$environ"; then
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $(cat "/proc/$pid/comm" 2>/dev/null) in
      evolution-*|dconf-service) kill "$pid" 2>/dev/null || true ;;
    esac
  fi
done
sleep 0.2
exit "$status"

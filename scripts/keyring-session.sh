#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring whose keyring files
# live in a temporary folder of their own.
#
# gnome-keyring daemons that share a keyrings folder lose each other's entries: each rewrites the
# whole file from its own memory and the others reload it, so an entry one session just stored
# can vanish when a daemon of another session (a window test, a second test run, the user's own
# keyring) writes at the same moment. Only the daemon gets the private folder; the command keeps
# the caller's XDG_DATA_HOME.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }
keyrings="$(mktemp -d "${TMPDIR:-/tmp}/quarn-keyring.XXXXXX")"
trap 'rm -rf "$keyrings"' EXIT
export QUARN_CALLER_XDG_DATA_HOME="${XDG_DATA_HOME-}" QUARN_CALLER_XDG_DATA_HOME_SET="${XDG_DATA_HOME+1}"
# Set for the whole session: a daemon that D-Bus starts on demand uses the private folder too.
XDG_DATA_HOME="$keyrings" dbus-run-session -- bash -c '
  set -euo pipefail
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon answers on the bus once it owns the Secret Service name.
  for _ in $(seq 1 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
      break
    fi
    sleep 0.1
  done
  if [ -n "$QUARN_CALLER_XDG_DATA_HOME_SET" ]; then
    export XDG_DATA_HOME="$QUARN_CALLER_XDG_DATA_HOME"
  else
    unset XDG_DATA_HOME
  fi
  unset QUARN_CALLER_XDG_DATA_HOME QUARN_CALLER_XDG_DATA_HOME_SET
  exec "$@"
' keyring-session "$@"

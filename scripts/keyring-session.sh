#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring whose keyring files
# live in a temporary folder of their own.
#
# gnome-keyring daemons that share a keyrings folder lose each other's entries: each rewrites the
# whole file from its own memory and the others reload it, so an entry one session just stored
# can vanish when a daemon of another session (a window test, a second test run, the user's own
# keyring) writes at the same moment. Only the daemon gets the private folder; the command keeps
# the caller's XDG_DATA_HOME.
#
# Everything the session starts (the bus, the keyring daemon, daemons the bus starts on demand,
# the command and all it starts: Xvfb, the web driver, the launcher) runs in a process group of
# its own, and that group ends with this script however the script ends: the command finishing
# or failing, a signal to this script, or the death of whatever started it (ctest killed
# outright sends it SIGTERM through the parent-death signal).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }
if [ "${QUARN_SESSION_WATCHES_PARENT-}" != 1 ]; then
  QUARN_SESSION_WATCHES_PARENT=1 exec setpriv --pdeathsig TERM -- bash "$0" "$@"
fi
unset QUARN_SESSION_WATCHES_PARENT

keyrings="$(mktemp -d "${TMPDIR:-/tmp}/quarn-keyring.XXXXXX")"
group=""

# True while a member of the session's group runs (ended members waiting to be reaped do not count).
group_runs() {
  ps -e -o pgid=,stat= | awk -v g="$group" '$1 == g && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

end_session() {
  local status=$?
  trap - EXIT HUP INT TERM
  if [ -n "$group" ] && group_runs; then
    kill -TERM -- "-$group" 2>/dev/null || true
    for _ in $(seq 1 50); do
      group_runs || break
      sleep 0.1
    done
    kill -KILL -- "-$group" 2>/dev/null || true
  fi
  rm -rf "$keyrings"
  exit "$status"
}
trap end_session EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export QUARN_CALLER_XDG_DATA_HOME="${XDG_DATA_HOME-}" QUARN_CALLER_XDG_DATA_HOME_SET="${XDG_DATA_HOME+1}"
# Set for the whole session: a daemon that D-Bus starts on demand uses the private folder too.
# setsid: a background job of this script is no group leader, so setsid makes it one in place
# and $! names the new group.
XDG_DATA_HOME="$keyrings" setsid dbus-run-session -- bash -c '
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
' keyring-session "$@" <&0 &
group=$!
wait "$group"

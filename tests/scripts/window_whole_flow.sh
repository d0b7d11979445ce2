#!/usr/bin/env bash
# A whole session in the real launcher window against loopback fakes of every outside service:
# sign-in pop-up, Fabric instance, mod, game start and stop, crash dialog and its fix, theme
# switch (see tests/shell/window/whole_flow.py). Screenshots of every page land in
# $QUARN_BUILD_DIR/screenshots/whole-flow.
set -euo pipefail
# The keyring daemon of this private session keeps its files in a folder of its own, so it never
# rewrites (and makes other sessions reload) the keyrings of the tests running beside it.
keyrings="$(mktemp -d)"
trap 'rm -rf "$keyrings"' EXIT
XDG_DATA_HOME="$keyrings" dbus-run-session -- bash -c '
  set -euo pipefail
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec xvfb-run -a -s "-screen 0 1400x1000x24" python3 "$QUARN_SOURCE_DIR/tests/shell/window/whole_flow.py"
'

#!/usr/bin/env bash
# Start to page shown and idle memory of the launcher against a minimal GTK 3 + WebKitGTK window
# (bench/min_window.c), alternating runs under Xvfb in a D-Bus session of their own (see
# bench/page_start.py; its options pass through, e.g. --rounds 7 --idle 5).
#
# Both sides run in a network namespace of their own that holds only the loopback device: every
# outside service the launcher's page asks (server status, catalogue, heads) fails at once, on
# every machine alike, instead of answering or waiting on a timeout depending on where the
# benchmark runs.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
if [ "${QUARN_BENCH_OWN_NETWORK:-}" != 1 ]; then
  ninja -C "$BUILD" quarn-launcher min_window >/dev/null
  # Without root the namespace needs a user namespace too; the user stays who they are in it.
  userns=()
  [ "$(id -u)" = 0 ] || userns=(--map-current-user)
  exec env QUARN_BENCH_OWN_NETWORK=1 unshare "${userns[@]}" --net -- bash "$0" "$@"
fi
ip link set lo up
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 bench/page_start.py --build "$BUILD" "$@"

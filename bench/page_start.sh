#!/usr/bin/env bash
# Start to page shown and idle memory of the launcher against a minimal GTK 3 + WebKitGTK window
# (bench/min_window.c), alternating runs under Xvfb in a D-Bus session of their own (see
# bench/page_start.py; its options pass through, e.g. --rounds 7 --idle 5).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" quarn-launcher min_window >/dev/null
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 bench/page_start.py --build "$BUILD" "$@"

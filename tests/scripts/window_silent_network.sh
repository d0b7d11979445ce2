#!/usr/bin/env bash
# The real launcher's window on a network that connects and never answers: long jobs show their
# step, can be cancelled, and a timed-out host is waited for once (see
# tests/shell/window/silent_network.py). Screenshots land in $QUARN_BUILD_DIR/screenshots/silent-network.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 "$QUARN_SOURCE_DIR/tests/shell/window/silent_network.py"

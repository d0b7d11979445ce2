#!/usr/bin/env bash
# A second launcher start on a held data root under Xvfb (tests/shell/window/second_start.py).
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 "$QUARN_SOURCE_DIR/tests/shell/window/second_start.py"

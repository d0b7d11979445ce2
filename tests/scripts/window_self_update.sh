#!/usr/bin/env bash
# The self-update pressed in the real launcher window under Xvfb: the new build starts, waits for
# the old one to let go of the data root and opens its window (tests/shell/window/self_update.py).
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 "$QUARN_SOURCE_DIR/tests/shell/window/self_update.py"

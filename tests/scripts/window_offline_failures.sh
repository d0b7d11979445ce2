#!/usr/bin/env bash
# The real launcher's window with every outside service out of reach (no internet, then a
# firewall): failures read in German, one cause once, nothing left behind; and the update pill
# says why an update failed (see tests/shell/window/offline_failures.py). Screenshots land in
# $QUARN_BUILD_DIR/screenshots/offline-failures.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 "$QUARN_SOURCE_DIR/tests/shell/window/offline_failures.py"

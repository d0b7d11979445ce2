#!/usr/bin/env bash
# The accounts page of the real launcher window signs a player in through the pop-up, against the
# loopback sign-in fakes and a real keyring, driven by WebKitWebDriver under Xvfb (see
# tests/shell/window/sign_in_window.py). Screenshots land in $QUARN_BUILD_DIR/screenshots.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" \
  xvfb-run -a -s "-screen 0 1400x1000x24" python3 "$QUARN_SOURCE_DIR/tests/shell/window/sign_in_window.py"

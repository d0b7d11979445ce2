#!/usr/bin/env bash
# The real launcher's window under Xvfb, driven by WebKitWebDriver (see
# tests/shell/window/launcher_window.py). The screenshot lands in $QUARN_BUILD_DIR/screenshots.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" xvfb-run -a -s "-screen 0 1400x1000x24" \
  python3 "$QUARN_SOURCE_DIR/tests/shell/window/launcher_window.py"

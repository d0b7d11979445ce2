#!/usr/bin/env bash
# The real launcher window with every outside service unreachable, at three window sizes: no
# broken picture, opaque overlays, the page's own questions and notices, Shift+Tab from the X
# keyboard, the sign-in pop-up's cancel and failure (see tests/shell/window/offline_window.py).
# Screenshots land in $QUARN_BUILD_DIR/screenshots/offline-window.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" \
  xvfb-run -a -s "-screen 0 1400x1000x24" python3 "$QUARN_SOURCE_DIR/tests/shell/window/offline_window.py"

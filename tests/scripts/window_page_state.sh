#!/usr/bin/env bash
# Failures beside their controls, state that stays true and texts that stay whole, in the real
# launcher window at 960×600 and 1200×760 with every outside service unreachable (see
# tests/shell/window/page_state.py). Screenshots land in $QUARN_BUILD_DIR/screenshots/page-state.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" \
  xvfb-run -a -s "-screen 0 1400x1000x24" python3 "$QUARN_SOURCE_DIR/tests/shell/window/page_state.py"

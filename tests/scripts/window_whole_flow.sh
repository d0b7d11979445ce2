#!/usr/bin/env bash
# A whole session in the real launcher window against loopback fakes of every outside service:
# sign-in pop-up, Fabric instance, mod, game start and stop, crash dialog and its fix, theme
# switch (see tests/shell/window/whole_flow.py). Screenshots of every page land in
# $QUARN_BUILD_DIR/screenshots/whole-flow.
set -euo pipefail
exec bash "$QUARN_SOURCE_DIR/scripts/keyring-session.sh" \
  xvfb-run -a -s "-screen 0 1400x1000x24" python3 "$QUARN_SOURCE_DIR/tests/shell/window/whole_flow.py"

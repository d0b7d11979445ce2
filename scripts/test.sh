#!/usr/bin/env bash
# Checks the C++ format, builds everything and runs every test: the page's unit and browser tests, then the core's
# tests through CTest inside a private D-Bus session with an unlocked keyring of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
bash scripts/build.sh

if [ -f scripts/test-ui.sh ]; then
  bash scripts/test-ui.sh
fi

bash scripts/keyring-session.sh ctest --test-dir build --output-on-failure -j"$(nproc)"

#!/usr/bin/env bash
# Builds everything and runs every test: the page's unit and browser tests, then the core's
# tests through CTest inside a private D-Bus session with an unlocked keyring.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

if [ -f scripts/test-ui.sh ]; then
  bash scripts/test-ui.sh
fi

dbus-run-session -- bash -c '
  set -euo pipefail
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  ctest --test-dir build --output-on-failure -j"$(nproc)"
'

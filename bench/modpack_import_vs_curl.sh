#!/usr/bin/env bash
# A cold modpack import by quarn-cli (150 mod files, 500 overrides) against
# `curl --parallel --parallel-max 16` of the same files plus `unzip` of the overrides, from nginx on
# loopback, straight and through a relay that adds a 50 ms round trip (see
# bench/modpack_import_vs_curl.py; its options pass through, e.g. --runs 7 --delay 100).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" quarn-cli >/dev/null
exec python3 bench/modpack_import_vs_curl.py --build "$BUILD" "$@"

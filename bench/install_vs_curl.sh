#!/usr/bin/env bash
# A fresh install of a generated 1.21.4-shaped version by a cold quarn-cli against
# `curl --parallel --parallel-max 16` fetching the same files from nginx on loopback (see
# bench/install_vs_curl.py; its options pass through, e.g. --objects 10000 --runs 7).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" quarn-cli >/dev/null
exec python3 bench/install_vs_curl.py --build "$BUILD" "$@"

#!/usr/bin/env bash
# The layer rule of cmake/layers.cmake holds for every #include in src/ and tools/ (the build runs
# the same check before it compiles anything).
set -euo pipefail
python3 "$QUARN_SOURCE_DIR/scripts/check_layers.py"

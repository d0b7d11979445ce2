#!/usr/bin/env bash
# The layer rule of docs/architecture.md holds for every #include in src/ and tools/.
set -euo pipefail
python3 "$QUARN_SOURCE_DIR/scripts/check_layers.py"

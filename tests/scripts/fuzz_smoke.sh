#!/usr/bin/env bash
# Every fuzz target for a short run from its seed corpus, all at once (scripts/fuzz.sh): a
# parser change that crashes, leaks or trips a sanitizer on nearby inputs fails here. The long
# runs are local (scripts/fuzz.sh <target> 600).
set -euo pipefail
QUARN_FUZZ_BUILD_DIR="$QUARN_BUILD_DIR/fuzz" exec bash "$QUARN_SOURCE_DIR/scripts/fuzz.sh" all 30

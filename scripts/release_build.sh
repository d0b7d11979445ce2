#!/usr/bin/env bash
# Builds the core, its tests and benchmarks as players get it (CMAKE_BUILD_TYPE=Release, -O3) into
# build-<type>/, warnings as errors. The optimiser warns differently from the tests' build
# (RelWithDebInfo), so CI builds this one too. Another standard build type can be given:
#   bash scripts/release_build.sh [Release|RelWithDebInfo|Debug|MinSizeRel]
set -euo pipefail
cd "$(dirname "$0")/.."
type="${1:-Release}"
case "$type" in
  Release | RelWithDebInfo | Debug | MinSizeRel) ;;
  *) echo "unknown build type: $type" >&2; exit 2 ;;
esac
dir="build-$(printf '%s' "$type" | tr '[:upper:]' '[:lower:]')"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
ninja -C "$dir" -j"$(nproc)"

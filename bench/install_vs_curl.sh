#!/usr/bin/env bash
# Runs bench/install_bench (a generated version of 60 libraries and 3,000 asset objects from a
# loopback server: once installed by install_version, once the same files fetched by
# `curl --parallel --parallel-max 16`) and prints both mean times and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" install_bench >/dev/null
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
"$BUILD/bench/install_bench" --benchmark_format=console --benchmark_out="$OUT" --benchmark_out_format=json
python3 - "$OUT" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_InstallVersion"]["real_time"]
curl = runs["BM_CurlParallelSameFiles"]["real_time"]
unit = runs["BM_InstallVersion"]["time_unit"]
print(f"install_version:  {ours:.1f} {unit}")
print(f"curl --parallel:  {curl:.1f} {unit}")
print(f"ratio install/curl: {ours / curl:.2f}")
PY

#!/usr/bin/env bash
# Runs bench/modpack_bench (a modpack of 200 files of 1 MB from a loopback server: once imported
# by install_mrpack, once the same files fetched by `curl --parallel --parallel-max 16`) and
# prints both mean times and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" modpack_bench >/dev/null
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
"$BUILD/bench/modpack_bench" --benchmark_format=console --benchmark_out="$OUT" --benchmark_out_format=json
python3 - "$OUT" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_ModpackImport"]["real_time"]
curl = runs["BM_CurlParallelSameFiles"]["real_time"]
unit = runs["BM_ModpackImport"]["time_unit"]
print(f"install_mrpack:   {ours:.1f} {unit}")
print(f"curl --parallel:  {curl:.1f} {unit}")
print(f"ratio import/curl: {ours / curl:.2f}")
PY

#!/usr/bin/env bash
# Runs bench/download_bench (2,000 objects of 4–64 KiB from a loopback server, 16 in flight,
# once with the launcher's download engine and once with `curl --parallel --parallel-max 16`)
# and prints both mean times and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" download_bench >/dev/null
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
"$BUILD/bench/download_bench" --benchmark_format=console --benchmark_out="$OUT" --benchmark_out_format=json
python3 - "$OUT" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_QuarnDownloadEngine"]["real_time"]
curl = runs["BM_CurlParallel"]["real_time"]
unit = runs["BM_QuarnDownloadEngine"]["time_unit"]
print(f"download engine: {ours:.1f} {unit}")
print(f"curl --parallel: {curl:.1f} {unit}")
print(f"ratio engine/curl: {ours / curl:.2f}")
PY

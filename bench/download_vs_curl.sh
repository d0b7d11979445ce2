#!/usr/bin/env bash
# Runs bench/download_bench (2,000 objects of 4–64 KiB from a loopback server, 16 in flight,
# once with the launcher's download engine and once with `curl --parallel --parallel-max 16`),
# in alternating rounds (ROUNDS, default 5), and prints the median ratio with its min and max.
# BASELINE=<an older download_bench> runs that build's engine in the same rounds.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" download_bench >/dev/null
exec python3 - "$BUILD/bench/download_bench" "${ROUNDS:-5}" "${BASELINE:-}" <<'PY'
import json, os, statistics, subprocess, sys, tempfile

bench, rounds, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def run(binary, name):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, f"--benchmark_filter={name}", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        b = json.load(open(out.name))["benchmarks"][0]
        return b["real_time"]

sides = [("engine", bench, "BM_QuarnDownloadEngine"), ("curl", bench, "BM_CurlParallel")]
if baseline:
    sides.append(("baseline", baseline, "BM_QuarnDownloadEngine"))
times = {name: [] for name, _, _ in sides}
for r in range(rounds):
    for name, binary, filt in (sides if r % 2 == 0 else sides[::-1]):
        times[name].append(run(binary, filt))
med = statistics.median
for name in times:
    print(f"{name}: median {med(times[name]):.1f} ms over {rounds} rounds of 5 runs")
for name in [n for n in times if n != "curl"]:
    ratios = [a / c for a, c in zip(times[name], times["curl"])]
    print(f"ratio {name}/curl: {med(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")
PY

#!/usr/bin/env bash
# Runs bench/launch_bench: launch_instance → first game output line for an installed instance,
# beside a bare `java -cp <jar> Main` of the same program; prints both times and their ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" launch_bench >/dev/null
OUT="$(mktemp)"
trap 'rm -f "$OUT"' EXIT
dbus-run-session -- bash -c '
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$0/bench/launch_bench" --benchmark_out="$1" --benchmark_out_format=json' "$BUILD" "$OUT"
python3 - "$OUT" <<'PY'
import json, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
ours = runs["BM_LaunchToFirstLine"]["real_time"]
bare = runs["BM_BareJava"]["real_time"]
unit = runs["BM_LaunchToFirstLine"]["time_unit"]
print(f"launch_instance to first line: {ours:.1f} {unit}")
print(f"bare java to first line:       {bare:.1f} {unit}")
print(f"ratio launcher/bare:           {ours / bare:.2f}")
PY

#!/usr/bin/env bash
# Start-up cost of a data root holding a large world against an empty data root: a cold
# quarn-cli runs list_instances on each, alternating under hyperfine. The start-up sweep walks
# only where the launcher writes through temporary names, so the world's files should cost
# nothing. Options: --files N (world files, default 300000), --runs N (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
FILES=300000
RUNS=20
while [ $# -gt 0 ]; do
  case "$1" in
    --files) FILES="$2"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
ninja -C "$BUILD" quarn-cli >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/empty/QuarnLauncher"
python3 - "$WORK/world/QuarnLauncher/instances/w/saves/world" "$FILES" <<'PY'
import os, sys
base, n = sys.argv[1], int(sys.argv[2])
for start in range(0, n, 1000):
    d = os.path.join(base, f"region{start // 1000}")
    os.makedirs(d, exist_ok=True)
    for i in range(start, min(start + 1000, n)):
        open(os.path.join(d, f"c.{i}.mca"), "w").close()
PY
CLI="$(realpath "$BUILD/quarn-cli")"
hyperfine -N -w 3 -r "$RUNS" \
  -n empty "env XDG_DATA_HOME=$WORK/empty $CLI invoke list_instances" \
  -n "world ($FILES files)" "env XDG_DATA_HOME=$WORK/world $CLI invoke list_instances"

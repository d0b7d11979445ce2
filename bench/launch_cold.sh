#!/usr/bin/env bash
# A cold quarn-cli launch (a new process: launch_instance to the game's first output line) of an
# installed instance, alternating with the same java command line started directly; prints the
# median ratio with its min and max. The machine's installed Javas are the launcher's candidates
# (have two present to see the probing); the data root keeps what earlier runs learnt about them.
#   bash bench/launch_cold.sh [--rounds N] [--fresh-probes] [--cli PATH]
# --cli runs another build's quarn-cli (an older one, to compare) against the same world.
# --fresh-probes removes the data root's java-probes.json before every launcher run, so that each
# run probes every installed Java as on a machine's first launch.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ROUNDS=9
FRESH=0
CLI=""
while (($#)); do
  case "$1" in
    --rounds) ROUNDS="$2"; shift 2 ;;
    --fresh-probes) FRESH=1; shift ;;
    --cli) CLI="$(realpath "$2")"; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--fresh-probes] [--cli PATH]" >&2; exit 2 ;;
  esac
done
ninja -C "$BUILD" quarn-cli launch_world >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

dbus-run-session -- bash -c '
  printf "\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec python3 - "$@"' bash "$BUILD" "$WORK" "$ROUNDS" "$FRESH" "${CLI:-$BUILD/quarn-cli}" <<'PY'
import json, os, statistics, subprocess, sys, time

build, work, rounds, fresh, cli_path = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1", sys.argv[5]
world = subprocess.Popen([os.path.join(build, "bench", "launch_world"), os.path.join(work, "game")],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
info = {}
for line in world.stdout:
    key, _, value = line.rstrip("\n").partition(" ")
    if key == "ready":
        break
    info[key] = value
else:
    sys.exit("launch_world ended before it was ready")

parts = open(info["game"], "rb").read().split(b"\0")
cwd, argv = parts[0].decode(), [p.decode() for p in parts[1:] if p]
env = dict(os.environ, XDG_DATA_HOME=info["xdg"])
cli = [cli_path, "invoke", "launch_instance", json.dumps({"instanceId": info["instance"]})]
probes = os.path.join(info["xdg"], "QuarnLauncher", "java-probes.json")

def launcher():
    if fresh and os.path.exists(probes):
        os.remove(probes)
    start = time.monotonic()
    p = subprocess.Popen(cli, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    took = None
    for line in p.stdout:
        ev = json.loads(line)
        if took is None and ev.get("event") == "game:log" and ev["payload"].get("stream") == "stdout":
            took = time.monotonic() - start
    if p.wait() != 0 or took is None:
        sys.exit("the launcher's run failed")
    return took

def bare():
    start = time.monotonic()
    p = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    p.stdout.readline()
    took = time.monotonic() - start
    p.stdout.read()
    p.wait()
    return took

launcher(); bare()  # warm the file cache on both sides
ours, theirs = [], []
for i in range(rounds):
    for side in ((launcher, ours), (bare, theirs)) if i % 2 == 0 else ((bare, theirs), (launcher, ours)):
        side[1].append(side[0]())
ratios = sorted(a / b for a, b in zip(ours, theirs))
ms = lambda xs: f"{statistics.median(xs) * 1000:.0f} ms (min {min(xs) * 1000:.0f}, max {max(xs) * 1000:.0f})"
print(f"quarn-cli launch_instance to first line: {ms(ours)}")
print(f"the same java command line:              {ms(theirs)}")
print(f"ratio: {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}) over {rounds} rounds"
      + (" with fresh probes" if fresh else ""))
world.stdin.close()
world.wait()
PY

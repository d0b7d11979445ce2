#!/usr/bin/env bash
# The real executable: a fresh data root gets its nine directories; a file standing where the
# data root belongs ends start-up with status 101 and the fatal message.
set -euo pipefail
bin="$QUARN_BUILD_DIR/quarn-launcher"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Without a display the state is built (directories made) and then the window cannot open:
# status 101 with the shell's message.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$tmp/ok" "$bin" 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 101 ] || { echo "expected status 101 without a display, got $status"; exit 1; }
grep -q '^error while running application: ' "$tmp/err" || { echo "unexpected message:"; cat "$tmp/err"; exit 1; }
for d in "" instances versions libraries assets assets/indexes assets/objects natives java; do
  [ -d "$tmp/ok/QuarnLauncher/$d" ] || { echo "missing directory: $d"; exit 1; }
done
[ "$(find "$tmp/ok/QuarnLauncher" -type d | wc -l)" -eq 9 ] || { echo "unexpected directories"; exit 1; }

mkdir -p "$tmp/bad"
touch "$tmp/bad/QuarnLauncher"
set +e
XDG_DATA_HOME="$tmp/bad" "$bin" 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 101 ] || { echo "expected status 101, got $status"; exit 1; }
grep -q '^failed to initialize launcher state: Io(' "$tmp/err" || { echo "unexpected message:"; cat "$tmp/err"; exit 1; }

# An invalid launcher-config.json stops start-up with a message naming the file.
mkdir -p "$tmp/cfg/QuarnLauncher"
echo '{"origin_overrides": {"https://a.example": "http://10.0.0.1:80"}}' >"$tmp/cfg/QuarnLauncher/launcher-config.json"
set +e
XDG_DATA_HOME="$tmp/cfg" "$bin" 2>"$tmp/err"
status=$?
set -e
[ "$status" -eq 101 ] || { echo "expected status 101 for a bad config, got $status"; exit 1; }
grep -q 'launcher-config.json' "$tmp/err" || { echo "message does not name the file:"; cat "$tmp/err"; exit 1; }
# A data root held by a launcher that is still closing. A start with an update's mark waits for
# it: the holder lets go two seconds later and the start gets past the lock (status 101, no
# display). A start without the mark, against a holder that does not let go, says the launcher
# is already running (status 3).
mkdir -p "$tmp/held/QuarnLauncher"
hold() {  # hold <seconds|forever>: takes launcher.lock, prints "held", lets go after that time
  python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(3600 if sys.argv[2] == "forever" else float(sys.argv[2]))
' "$tmp/held/QuarnLauncher/launcher.lock" "$1" >"$tmp/holder" &
  holder=$!
  for _ in $(seq 200); do grep -q held "$tmp/holder" && return 0; sleep 0.05; done
  echo "the holder did not take the lock"; exit 1
}
hold 2
set +e
env -u DISPLAY -u WAYLAND_DISPLAY QUARN_STARTED_BY_UPDATE=1 XDG_DATA_HOME="$tmp/held" "$bin" 2>"$tmp/err"
status=$?
set -e
wait "$holder"
[ "$status" -eq 101 ] || { echo "a start by an update: expected status 101, got $status"; cat "$tmp/err"; exit 1; }
grep -q '^error while running application: ' "$tmp/err" || { echo "unexpected message:"; cat "$tmp/err"; exit 1; }

hold forever
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QUARN_STARTED_BY_UPDATE XDG_DATA_HOME="$tmp/held" "$bin" 2>"$tmp/err"
status=$?
set -e
kill "$holder"
wait "$holder" 2>/dev/null || true
[ "$status" -eq 3 ] || { echo "a second start: expected status 3, got $status"; cat "$tmp/err"; exit 1; }
grep -q 'Quarn Launcher läuft bereits.' "$tmp/err" || { echo "unexpected message:"; cat "$tmp/err"; exit 1; }
echo "startup checks passed"

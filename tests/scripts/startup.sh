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
echo "startup checks passed"

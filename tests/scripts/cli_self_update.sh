#!/usr/bin/env bash
# The self-update end to end with a real program: a copy of quarn-cli in a folder of its own
# updates itself from a loopback download server that offers a "newer" build, another real
# program (it writes a marker file and exits). The update downloads it beside the running program,
# checks it, keeps the running program as "<name>.old", renames the new one over it and starts it; the next
# start of a launcher there removes the ".old" file. The same again for an AppImage, whose file
# (named by APPIMAGE) is replaced and cleaned up instead of the running program. An update killed
# during its download leaves its part file beside the program; the next start removes it.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
FAKE="$QUARN_BUILD_DIR/tests/quarn-fake-services"
SERVER="https://downloads.quarn.test"

WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"
mkdir -p "$ROOT" "$WORK/app" "$WORK/appimage"

# The new build: a real program that leaves a marker, padded past the minimum download size.
cat >"$WORK/new.c" <<EOF
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char **argv) {
  FILE *f = fopen("$WORK/marker", "a");
  if (!f) return 1;
  const char *mark = getenv("QUARN_STARTED_BY_UPDATE");
  fprintf(f, "started with %d arguments, mark %s\n", argc - 1, mark ? mark : "none");
  return fclose(f);
}
EOF
cc -O1 -o "$WORK/new-build" "$WORK/new.c"
truncate -s 1200000 "$WORK/new-build"
SHA1="$(sha1sum "$WORK/new-build" | cut -d' ' -f1)"
# The digest in capitals with a line break: letter case and surrounding white space do not count.
python3 - "$WORK/launcher-version.json" "$SERVER" "$SHA1" <<'PY'
import json, sys
path, server, sha1 = sys.argv[1:4]
json.dump({"version": "0.99.0", "url": server + "/quarn-launcher.exe", "url_linux": server + "/quarn-launcher-linux",
           "sha1_linux": sha1.upper() + "\n", "notes": "Neue Version"}, open(path, "w"))
PY

# start_services [more arguments of the fake services]: the download server, and
# launcher-config.json pointing at it.
start_services() {
  "$FAKE" --serve "/launcher-version.json=$WORK/launcher-version.json" --serve "/quarn-launcher-linux=$WORK/new-build" \
    "$@" >"$WORK/server.out" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 200); do
    grep -q '^origin ' "$WORK/server.out" && break
    kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
    sleep 0.05
  done
  local origin
  origin="$(sed -n 's/^origin //p' "$WORK/server.out")"
  [ -n "$origin" ] || fail "fake services did not start"
  printf '{"origin_overrides":{"%s":"%s"},"download_server":"%s"}' "$SERVER" "$origin" "$SERVER" >"$ROOT/launcher-config.json"
}
start_services

wait_for() {  # wait_for <description> <test command...>
  local what="$1"
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  fail "$what"
}

# --- the running program is the target ---
APP="$WORK/app/quarn-cli"
cp "$CLI" "$APP"

"$APP" invoke check_update >"$WORK/check.out" || fail "check_update: $(cat "$WORK/check.out")"
python3 - "$WORK/check.out" <<'PY' || fail "check_update reply: $(cat "$WORK/check.out")"
import json, sys
reply = json.loads(open(sys.argv[1]).read().splitlines()[-1])
assert reply == {"current_version": "0.17.3", "latest_version": "0.99.0", "download_url": "https://downloads.quarn.test/quarn-launcher.exe",
                 "notes": "Neue Version", "update_available": True}, reply
PY

"$APP" invoke apply_update '{"url":"https://downloads.quarn.test/quarn-launcher.exe"}' >"$WORK/apply.out" \
  || fail "apply_update: $(cat "$WORK/apply.out")"
python3 - "$WORK/apply.out" <<'PY' || fail "apply_update output: $(cat "$WORK/apply.out")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1]).read().splitlines()]
assert lines[-1] is None, lines[-1]
events = [l for l in lines[:-1]]
assert all(e["event"] == "update:progress" for e in events), events
payloads = [e["payload"] for e in events]
assert payloads[0] == ["download", 0, 0], payloads[0]
assert payloads[-1] == ["download", 1200000, 1200000], payloads[-1]
assert all(a[1] <= b[1] for a, b in zip(payloads, payloads[1:])), "progress went back"
PY
wait_for "the new build did not start" grep -q "started with 0 arguments, mark 1" "$WORK/marker"
cmp -s "$APP" "$WORK/new-build" || fail "the new build is not in place"
cmp -s "$APP.old" "$CLI" || fail "the previous program is not kept as quarn-cli.old"
[ "$(stat -c %a "$APP")" = 755 ] || fail "the new build has mode $(stat -c %a "$APP")"
[ "$(ls -A "$WORK/app")" = "$(printf 'quarn-cli\nquarn-cli.old')" ] || fail "the update left files behind: $(ls -A "$WORK/app")"

# The next start (a launcher in the new place) removes the old program on a thread of its own.
cp "$CLI" "$APP"
gone() { [ ! -e "$APP.old" ]; }
for _ in 1 2 3 4 5; do
  "$APP" invoke list_instances >/dev/null || fail "the next start failed"
  gone && break
done
gone || fail "quarn-cli.old is still there after the next starts"

# --- an AppImage: the file APPIMAGE names is replaced, the running program stays ---
IMAGE="$WORK/appimage/Quarn.AppImage"
cp "$CLI" "$IMAGE"
rm -f "$WORK/marker"
APPIMAGE="$IMAGE" "$APP" invoke apply_update '{"url":"x"}' >"$WORK/apply2.out" || fail "apply_update under APPIMAGE: $(cat "$WORK/apply2.out")"
wait_for "the new AppImage did not start" grep -q "started" "$WORK/marker"
cmp -s "$IMAGE" "$WORK/new-build" || fail "the AppImage was not replaced"
cmp -s "$IMAGE.old" "$CLI" || fail "the previous AppImage is not kept as Quarn.AppImage.old"
cmp -s "$APP" "$CLI" || fail "the running program was changed instead of the AppImage"
gone_image() { [ ! -e "$IMAGE.old" ]; }
for _ in 1 2 3 4 5; do
  APPIMAGE="$IMAGE" "$APP" invoke list_instances >/dev/null || fail "the next start under APPIMAGE failed"
  gone_image && break
done
gone_image || fail "Quarn.AppImage.old is still there after the next starts"

# An update cut short between its two renames (the system's replace on Windows) leaves only the
# ".old": the next start puts it back at the program's name.
mv "$IMAGE" "$IMAGE.old"
APPIMAGE="$IMAGE" "$APP" invoke list_instances >/dev/null || fail "the start after a cut-short update failed"
cmp -s "$IMAGE" "$WORK/new-build" || fail "the program was not put back from Quarn.AppImage.old"
[ ! -e "$IMAGE.old" ] || fail "Quarn.AppImage.old is still there after it was put back"

# --- an update killed during its download: the next start removes what it downloaded so far ---
kill "$SERVER_PID"
wait "$SERVER_PID" 2>/dev/null || true
start_services --stall /quarn-launcher-linux
downloading() { compgen -G "$WORK/app/quarn-cli.*.part" >/dev/null; }
"$APP" invoke apply_update '{"url":"x"}' >"$WORK/apply3.out" 2>&1 &
UPDATE_PID=$!
for _ in $(seq 400); do
  downloading && break
  kill -0 "$UPDATE_PID" 2>/dev/null || fail "the update ended before it was killed: $(cat "$WORK/apply3.out")"
  sleep 0.05
done
downloading || fail "the update's download did not begin: $(ls -A "$WORK/app")"
kill -KILL "$UPDATE_PID"
wait "$UPDATE_PID" 2>/dev/null || true
downloading || fail "the killed update left no download"
"$APP" invoke list_instances >/dev/null || fail "the start after a killed update failed"
[ "$(ls -A "$WORK/app")" = "quarn-cli" ] || fail "the killed update's download is still there: $(ls -A "$WORK/app")"
cmp -s "$APP" "$CLI" || fail "the program was changed by a killed update"

echo "self-update: swapped, started and cleaned up, for the running program and for an AppImage; a cut-short swap put back; a killed download removed"

#!/usr/bin/env bash
# One writer per data root: twenty quarn-cli processes that create an instance at once on one
# data root end with one record per success (the others wait their turn, or give up with status
# 3 and say why); a quarn-cli that finds the root held for longer than it waits gives up the same
# way and leaves the stores as they were.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

pids=()
for i in $(seq 1 20); do
  "$CLI" invoke create_instance "{\"name\":\"Gleichzeitig $i\",\"versionId\":\"1.21.4\"}" \
    >"$WORK/out.$i" 2>"$WORK/err.$i" &
  pids+=($!)
done
successes=()
refusals=0
for i in $(seq 1 20); do
  set +e
  wait "${pids[$((i - 1))]}"
  rc=$?
  set -e
  case $rc in
    0) successes+=("$(python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["id"])' <"$WORK/out.$i")") ;;
    3)
      grep -q "is in use by another quarn-launcher or quarn-cli" "$WORK/err.$i" ||
        fail "run $i gave up without saying why: $(cat "$WORK/err.$i")"
      refusals=$((refusals + 1))
      ;;
    *) fail "run $i exited $rc: $(cat "$WORK/out.$i") $(cat "$WORK/err.$i")" ;;
  esac
done
[ ${#successes[@]} -gt 0 ] || fail "no run succeeded"
recorded=$(python3 -c '
import json, sys
print("\n".join(sorted(i["id"] for i in json.load(open(sys.argv[1]))["instances"])))' "$ROOT/instances.json")
expected=$(printf '%s\n' "${successes[@]}" | sort)
[ "$recorded" = "$expected" ] || fail "instances.json holds
$recorded
but these runs succeeded:
$expected"
echo "twenty runs at once: ${#successes[@]} records for ${#successes[@]} successes, $refusals gave up"

# A holder that outlasts the wait: quarn-cli gives up with status 3 and touches nothing.
before=$(cd "$ROOT" && sha1sum instances.json)
python3 - "$ROOT/launcher.lock" "$WORK/held" <<'PY' &
import fcntl, os, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(9)
PY
holder=$!
while [ ! -e "$WORK/held" ]; do sleep 0.05; done
set +e
"$CLI" invoke create_instance '{"name":"Zu spät","versionId":"1.21.4"}' >"$WORK/late.out" 2>"$WORK/late.err"
rc=$?
set -e
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
[ $rc -eq 3 ] || fail "a held root: exit $rc, expected 3 ($(cat "$WORK/late.out") $(cat "$WORK/late.err"))"
grep -q "quarn-cli: the data root $ROOT is in use by another quarn-launcher or quarn-cli; gave up after 5 seconds" \
  "$WORK/late.err" || fail "a held root: $(cat "$WORK/late.err")"
[ ! -s "$WORK/late.out" ] || fail "a held root printed: $(cat "$WORK/late.out")"
[ "$(cd "$ROOT" && sha1sum instances.json)" = "$before" ] || fail "a held root: instances.json changed"
echo "a held root: status 3 and no change"

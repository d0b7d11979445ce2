#!/usr/bin/env bash
# list_versions through quarn-cli in a fresh data root whose launcher-config.json points the
# version-metadata server at a loopback fake serving the real published manifest: the reply is
# exactly the releases, in the manifest's order; with snapshots, releases and snapshots.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
FAKE="$QUARN_BUILD_DIR/tests/quarn-fake-services"
MANIFEST="$QUARN_SOURCE_DIR/tests/fixtures/game-metadata/version_manifest_v2.json"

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
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$FAKE" --manifest "$MANIFEST" --write-config "$ROOT" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^origin ' "$WORK/server.out" && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
  sleep 0.05
done
grep -q '^origin http://127.0.0.1:' "$WORK/server.out" || fail "fake services did not start"

# expect <include_snapshots> <python set of kept types>
expect() {
  "$CLI" invoke list_versions "{\"includeSnapshots\":$1}" >"$WORK/reply" || fail "list_versions exited $?: $(cat "$WORK/reply")"
  [ "$(wc -l <"$WORK/reply")" -eq 1 ] || fail "more than one output line: $(cat "$WORK/reply")"
  python3 - "$MANIFEST" "$WORK/reply" "$2" <<'PY' || fail "includeSnapshots=$1: reply differs"
import json, sys
manifest_path, reply_path, kinds = sys.argv[1:4]
reply_text = open(reply_path, encoding="utf-8").read()
manifest = json.load(open(manifest_path))
kinds = eval(kinds)
expected = [{k: v[k] for k in ("id", "type", "url", "time", "releaseTime", "sha1")}
            for v in manifest["versions"] if v["type"] in kinds]
reply = json.loads(reply_text)
if reply != expected:
    print("got", len(reply), "entries, expected", len(expected), file=sys.stderr)
    sys.exit(1)
if any(list(e.keys()) != ["id", "type", "url", "time", "releaseTime", "sha1"] for e in reply):
    print("keys out of order", file=sys.stderr)
    sys.exit(1)
print(len(reply), "entries")
PY
}

expect false '{"release"}'
expect true '{"release", "snapshot"}'

# The argument is required and must be a boolean; nothing is fetched otherwise.
out="$("$CLI" invoke list_versions '{}')" && fail "missing argument accepted: $out"
case "$out" in ERR*includeSnapshots*) ;; *) fail "unexpected refusal: $out" ;; esac

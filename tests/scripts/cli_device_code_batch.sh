#!/usr/bin/env bash
# A whole device-code sign-in through quarn-cli: the pending code lives in memory, so the steps
# run in one process with `quarn-cli batch`. auth_start, auth_poll (pending: null), auth_poll
# (the account), list_accounts; the tokens are in the real credential store and nowhere else.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
FAKE="$QUARN_BUILD_DIR/tests/quarn-fake-auth-services"
WORK="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && { kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; }
  [ -n "${PLAYER:-}" ] && secret-tool clear service QuarnLauncher account "$PLAYER:mc_access_token" 2>/dev/null || true
  [ -n "${PLAYER:-}" ] && secret-tool clear service QuarnLauncher account "$PLAYER:ms_refresh_token" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"

"$FAKE" --pending-polls 1 --write-config "$ROOT" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^player ' "$WORK/server.out" && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
  sleep 0.05
done
read -r _ PLAYER NAME < <(grep '^player ' "$WORK/server.out")

printf '%s\n' "auth_start" "auth_poll" "auth_poll" "list_accounts" | "$CLI" batch >"$WORK/out" 2>"$WORK/err" ||
  fail "batch exited $?: $(cat "$WORK/out" "$WORK/err")"
python3 - "$WORK/out" "$PLAYER" "$NAME" <<'PY' || fail "unexpected replies: $(cat "$WORK/out")"
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
player, name = sys.argv[2], sys.argv[3]
assert len(lines) == 4, lines
assert set(lines[0]) == {"device_code", "user_code", "verification_uri", "expires_in", "interval", "message"}
assert lines[1] is None, lines[1]
assert lines[2] == {"uuid": player, "username": name, "mc_expires_at": lines[2]["mc_expires_at"]}, lines[2]
assert lines[3] == {"accounts": [lines[2]], "active_uuid": player}, lines[3]
PY
[ -n "$(secret-tool lookup service QuarnLauncher account "$PLAYER:mc_access_token")" ] || fail "no access token in the credential store"
[ -n "$(secret-tool lookup service QuarnLauncher account "$PLAYER:ms_refresh_token")" ] || fail "no refresh token in the credential store"
grep -qi token "$ROOT/accounts.json" && fail "accounts.json holds a token"
echo "device-code sign-in through quarn-cli batch: ok"

#!/usr/bin/env bash
# The account and sign-in commands through quarn-cli, one process per command as a user would
# run them, against the loopback sign-in fakes and the session's real credential store:
#   - auth_start answers the device code; the pending code lives in that process only, so a
#     later auth_poll in a new process finds nothing pending;
#   - an older accounts.json that carries tokens has them moved into the credential store at
#     start-up (secret-tool finds them, the file and the replies never show them);
#   - set_active_account and remove_account, after which secret-tool finds nothing;
#   - with no credential store reachable the launcher starts all the same: the accounts are
#     listed as needing a new sign-in with the reason, nothing is written in place of the
#     tokens, a launch says so before any install, and the stored tokens are there again later;
#     an older file keeps its tokens, and one that holds both tokens of an account starts with
#     them and has them moved by a later start that reaches the credential store;
#   - on a full disk an older file that holds tokens cannot be rewritten without them: the
#     launcher starts with them all the same, and a later start with room moves them (in a mount
#     namespace of its own with a small tmpfs; skipped where no namespace can be made).
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
FAKE="$QUARN_BUILD_DIR/tests/quarn-fake-auth-services"

WORK="$(mktemp -d)"
SERVER_PID=""
UUID="$(python3 -c 'import uuid; print(uuid.uuid4())')"
cleanup() {
  if [ -n "$SERVER_PID" ]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  secret-tool clear service QuarnLauncher account "$UUID:mc_access_token" 2>/dev/null || true
  secret-tool clear service QuarnLauncher account "$UUID:ms_refresh_token" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"
STEP=""

fail() {
  echo "FAIL [$STEP]: $*" >&2
  exit 1
}

# invoke <command> [json args]: sets OUT, ERR and RC; every line of standard error is kept.
invoke() {
  set +e
  OUT="$("$CLI" invoke "$@" 2>"$WORK/stderr")"
  RC=$?
  set -e
  ERR="$(cat "$WORK/stderr")"
  cat "$WORK/stderr" >>"$WORK/all-stderr"
}

ok() {
  invoke "$@"
  [ "$RC" -eq 0 ] || fail "$1 exited $RC: $OUT $ERR"
  REPLY="$(printf '%s\n' "$OUT" | tail -n 1)"
}

refused() {
  local want="$1"
  shift
  invoke "$@"
  [ "$RC" -eq 1 ] || fail "$1 exited $RC, expected 1: $OUT $ERR"
  [ "$OUT" = "ERR \"$want\"" ] || fail "$1: got [$OUT], expected [ERR \"$want\"]"
}

lookup() { secret-tool lookup service QuarnLauncher account "$UUID:$1" 2>/dev/null || true; }

"$FAKE" --write-config "$ROOT" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^player ' "$WORK/server.out" && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
  sleep 0.05
done
grep -q '^origin http://127.0.0.1:' "$WORK/server.out" || fail "fake services did not start"

STEP="device code"
ok auth_start
python3 - "$REPLY" <<'PY' || fail "auth_start reply: $REPLY"
import json, sys
code = json.loads(sys.argv[1])
assert list(code) == ["device_code", "user_code", "verification_uri", "expires_in", "interval", "message"], list(code)
assert code["device_code"].startswith("device-") and code["interval"] == 5 and code["expires_in"] == 900
PY
refused "auth expired" auth_poll
refused "auth expired" auth_poll '{"ignored":true}'

STEP="older accounts.json"
cat >"$ROOT/accounts.json" <<JSON
{"accounts":[{"uuid":"$UUID","username":"Alex","mc_access_token":"legacy-mc-token","mc_expires_at":"2099-01-01T02:00:00+02:00","ms_refresh_token":"legacy-ms-token"}],"active_uuid":null}
JSON
ok list_accounts
[ "$REPLY" = "{\"accounts\":[{\"uuid\":\"$UUID\",\"username\":\"Alex\",\"mc_expires_at\":\"2099-01-01T00:00:00Z\"}],\"active_uuid\":null}" ] ||
  fail "list_accounts: $REPLY"
[ "$(lookup mc_access_token)" = "legacy-mc-token" ] || fail "the access token is not in the credential store"
[ "$(lookup ms_refresh_token)" = "legacy-ms-token" ] || fail "the refresh token is not in the credential store"
grep -q legacy "$ROOT/accounts.json" && fail "accounts.json still holds a token: $(cat "$ROOT/accounts.json")"
EXPECTED_FILE="{
  \"accounts\": [
    {
      \"uuid\": \"$UUID\",
      \"username\": \"Alex\",
      \"mc_expires_at\": \"2099-01-01T00:00:00Z\"
    }
  ],
  \"active_uuid\": null
}"
[ "$(cat "$ROOT/accounts.json")" = "$EXPECTED_FILE" ] || fail "accounts.json: $(cat "$ROOT/accounts.json")"

STEP="active account"
ok set_active_account "{\"uuid\":\"$UUID\"}"
[ "$REPLY" = "null" ] || fail "set_active_account: $REPLY"
ok list_accounts
[[ "$REPLY" == *"\"active_uuid\":\"$UUID\"}" ]] || fail "list_accounts: $REPLY"
refused "no account selected" set_active_account "{\"uuid\":\"${UUID^^}\"}"
refused 'invalid args `uuid` for command `set_active_account`: command set_active_account missing required key uuid' \
  set_active_account '{}'

STEP="remove"
ok remove_account "{\"uuid\":\"$UUID\"}"
[ "$REPLY" = "null" ] || fail "remove_account: $REPLY"
[ -z "$(lookup mc_access_token)" ] || fail "the access token is still stored"
[ -z "$(lookup ms_refresh_token)" ] || fail "the refresh token is still stored"
ok list_accounts
[ "$REPLY" = '{"accounts":[],"active_uuid":null}' ] || fail "list_accounts: $REPLY"
ok auth_cancel
[ "$REPLY" = "null" ] || fail "auth_cancel: $REPLY"

STEP="no credential store"
# The tokens are in the credential store; then the launcher starts where it cannot be reached.
printf '%s' '{"accounts":[{"uuid":"'"$UUID"'","username":"Alex","mc_access_token":"legacy-mc-token","mc_expires_at":"2099-01-01T00:00:00Z","ms_refresh_token":"legacy-ms-token"}],"active_uuid":null}' >"$ROOT/accounts.json"
ok list_accounts
[ "$(lookup ms_refresh_token)" = "legacy-ms-token" ] || fail "the refresh token is not in the credential store"
STORED="$(cat "$ROOT/accounts.json")"
NO_BUS="unix:path=$WORK/no-such-bus"
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" ok list_accounts
python3 - "$REPLY" "$UUID" <<'PY' || fail "list_accounts without a credential store: $REPLY"
import json, sys
r = json.loads(sys.argv[1])
assert list(r) == ["accounts", "active_uuid", "keyring_error"], list(r)
assert r["accounts"] == [{"uuid": sys.argv[2], "username": "Alex", "mc_expires_at": "2099-01-01T00:00:00Z",
                          "needs_sign_in": True}], r
assert isinstance(r["keyring_error"], str) and r["keyring_error"], r
PY
[ "$(cat "$ROOT/accounts.json")" = "$STORED" ] || fail "accounts.json was changed: $(cat "$ROOT/accounts.json")"
# A save meanwhile writes no empty tokens over the stored ones.
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" ok set_active_account "{\"uuid\":\"$UUID\"}"
grep -q "\"active_uuid\": \"$UUID\"" "$ROOT/accounts.json" || fail "the active account was not saved: $(cat "$ROOT/accounts.json")"
# Launching says so before any install work.
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" ok create_instance '{"name":"Keyring","versionId":"1.21.4"}'
INSTANCE="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["id"])' "$REPLY")"
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" invoke launch_instance "{\"instanceId\":\"$INSTANCE\"}"
[ "$RC" -eq 1 ] || fail "launch_instance exited $RC: $OUT $ERR"
[[ "$OUT" == 'ERR "keyring: cannot be reached: '* ]] || fail "launch_instance: $OUT"
[ ! -e "$ROOT/versions/1.21.4" ] || fail "the launch began installing"
# Back with the credential store: the tokens are there as they were.
[ "$(lookup mc_access_token)" = "legacy-mc-token" ] || fail "the access token was lost"
[ "$(lookup ms_refresh_token)" = "legacy-ms-token" ] || fail "the refresh token was lost"
ok list_accounts
[ "$REPLY" = "{\"accounts\":[{\"uuid\":\"$UUID\",\"username\":\"Alex\",\"mc_expires_at\":\"2099-01-01T00:00:00Z\"}],\"active_uuid\":\"$UUID\"}" ] ||
  fail "list_accounts with the credential store back: $REPLY"
ok remove_account "{\"uuid\":\"$UUID\"}"

# An older file whose tokens cannot be moved stays as it is, and nothing is stored.
OLDER='{"accounts":[{"uuid":"'"$UUID"'","username":"Alex","mc_access_token":"legacy-mc-token","mc_expires_at":"2099-01-01T00:00:00Z"}]}'
printf '%s' "$OLDER" >"$ROOT/accounts.json"
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" ok list_accounts
[[ "$REPLY" == *'"needs_sign_in":true'* ]] || fail "list_accounts: $REPLY"
[ "$(cat "$ROOT/accounts.json")" = "$OLDER" ] || fail "the older file was changed: $(cat "$ROOT/accounts.json")"
[ -z "$(lookup mc_access_token)" ] || fail "a token was stored"

# An older file with both tokens of an account: the launcher starts with them all the same and
# says why they stay in the file, which is left as it is; a start that reaches the credential
# store moves them.
BOTH='{"accounts":[{"uuid":"'"$UUID"'","username":"Alex","mc_access_token":"legacy-mc-token","mc_expires_at":"2099-01-01T00:00:00Z","ms_refresh_token":"legacy-ms-token"}],"active_uuid":"'"$UUID"'"}'
printf '%s' "$BOTH" >"$ROOT/accounts.json"
DBUS_SESSION_BUS_ADDRESS="$NO_BUS" ok list_accounts
python3 - "$REPLY" "$UUID" <<'PY' || fail "list_accounts with the tokens in the older file: $REPLY"
import json, sys
r = json.loads(sys.argv[1])
assert list(r) == ["accounts", "active_uuid", "keyring_error"], list(r)
assert r["accounts"] == [{"uuid": sys.argv[2], "username": "Alex", "mc_expires_at": "2099-01-01T00:00:00Z"}], r
assert isinstance(r["keyring_error"], str) and r["keyring_error"], r
PY
[ "$(cat "$ROOT/accounts.json")" = "$BOTH" ] || fail "the older file was changed: $(cat "$ROOT/accounts.json")"
[ -z "$(lookup mc_access_token)" ] || fail "a token was stored"
ok list_accounts
[ "$REPLY" = "{\"accounts\":[{\"uuid\":\"$UUID\",\"username\":\"Alex\",\"mc_expires_at\":\"2099-01-01T00:00:00Z\"}],\"active_uuid\":\"$UUID\"}" ] ||
  fail "list_accounts with the credential store back: $REPLY"
[ "$(lookup mc_access_token)" = "legacy-mc-token" ] || fail "the access token was not moved"
[ "$(lookup ms_refresh_token)" = "legacy-ms-token" ] || fail "the refresh token was not moved"
grep -q legacy "$ROOT/accounts.json" && fail "accounts.json still holds a token: $(cat "$ROOT/accounts.json")"

STEP="full disk"
if unshare -m --propagation private true 2>/dev/null; then
  cat >"$WORK/full-disk.sh" <<'INNER'
set -euo pipefail
disk="$1" cli="$2" older="$3" uuid="$4" config="$5"
mount -t tmpfs -o size=1m tmpfs "$disk"
export XDG_DATA_HOME="$disk"
"$cli" invoke list_instances >/dev/null
cp "$config" "$disk/QuarnLauncher/"
printf '%s' "$older" >"$disk/QuarnLauncher/accounts.json"
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
reply="$("$cli" invoke list_accounts 2>"$disk/../full-disk.err")" || { echo "a start on a full disk failed: $reply $(cat "$disk/../full-disk.err")"; exit 1; }
[ "$reply" = "{\"accounts\":[{\"uuid\":\"$uuid\",\"username\":\"Alex\",\"mc_expires_at\":\"2099-01-01T00:00:00Z\"}],\"active_uuid\":\"$uuid\"}" ] ||
  { echo "list_accounts on a full disk: $reply"; exit 1; }
[ "$(cat "$disk/QuarnLauncher/accounts.json")" = "$older" ] || { echo "the older file was changed"; exit 1; }
rm "$disk/filler"
"$cli" invoke list_accounts >/dev/null
if grep -q legacy "$disk/QuarnLauncher/accounts.json"; then echo "a start with room did not move the tokens"; exit 1; fi
INNER
  BOTH='{"accounts":[{"uuid":"'"$UUID"'","username":"Alex","mc_access_token":"legacy-mc-token","mc_expires_at":"2099-01-01T00:00:00Z","ms_refresh_token":"legacy-ms-token"}],"active_uuid":"'"$UUID"'"}'
  ok remove_account "{\"uuid\":\"$UUID\"}"
  mkdir -p "$WORK/disk"
  unshare -m --propagation private bash "$WORK/full-disk.sh" "$WORK/disk" "$CLI" "$BOTH" "$UUID" "$ROOT/launcher-config.json" ||
    fail "see above"
  [ "$(lookup mc_access_token)" = "legacy-mc-token" ] || fail "the access token is not in the credential store"
  [ "$(lookup ms_refresh_token)" = "legacy-ms-token" ] || fail "the refresh token is not in the credential store"
else
  echo "full disk: skipped, no mount namespace here"
fi

STEP="logs"
grep -q -e legacy- -e device- "$WORK/all-stderr" && fail "a token or code reached the log: $(grep -e legacy- -e device- "$WORK/all-stderr")"
echo "accounts through quarn-cli: ok"

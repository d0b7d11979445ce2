#!/usr/bin/env bash
# instances.json and settings.json cannot be written (each a read-only mount over itself, in a
# mount namespace of this test's own): every command that changes them replies the failure, and
# in the same process the list, the settings and the instance's folder stay as they were (no
# deleted instance that keeps its folder, no copy or new instance listed). Once the files can be
# written again, the next save holds only what succeeded.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"

if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: no mount namespace for a read-only store file here"
  exit 0
fi

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The reply of one command, or "ERR <text>".
one() { "$CLI" invoke "$@" 2>/dev/null | tail -n 1; }

created="$(one create_instance '{"name":"Welt","versionId":"1.21.4"}')"
ID="$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["id"])' "$created")"
one save_settings '{"settings":{"default_min_ram_mb":2048,"default_max_ram_mb":6144}}' >/dev/null
mkdir -p "$ROOT/instances/$ID/saves/Welt"
printf 'level' >"$ROOT/instances/$ID/saves/Welt/level.dat"
cp "$ROOT/instances.json" "$WORK/instances.before"
cp "$ROOT/settings.json" "$WORK/settings.before"

cat >"$WORK/commands" <<EOF
delete_instance {"id":"$ID"}
list_instances
rename_instance {"id":"$ID","name":"Anders"}
update_instance_ram {"id":"$ID","minRamMb":512,"maxRamMb":1024}
duplicate_instance {"id":"$ID"}
create_instance {"name":"Neu","versionId":"1.21.4"}
list_instances
save_settings {"settings":{"default_min_ram_mb":1024,"default_max_ram_mb":1024}}
tuning_set_fast_start {"enabled":true}
get_settings
EOF
set +e
unshare -m --propagation private bash -c '
  set -e
  mount --bind -o ro "$1/instances.json" "$1/instances.json"
  mount --bind -o ro "$1/settings.json" "$1/settings.json"
  "$2" batch <"$3" >"$4" 2>/dev/null' _ "$ROOT" "$CLI" "$WORK/commands" "$WORK/replies"
status=$?
set -e
[ "$status" -eq 1 ] || fail "the batch exited $status: $(cat "$WORK/replies")"

python3 - "$WORK/replies" "$ID" <<'PY' || fail "replies: $(cat "$WORK/replies")"
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().splitlines() if not l.startswith("{\"event\"")]
ident = sys.argv[2]
assert len(lines) == 10, lines
for i in (0, 2, 3, 4, 5, 7, 8):
    assert lines[i].startswith('ERR "io: '), (i, lines[i])
for i in (1, 6):
    listed = json.loads(lines[i])
    assert [(x["id"], x["name"], x["min_ram_mb"]) for x in listed] == [(ident, "Welt", 1024)], listed
settings = json.loads(lines[9])
assert (settings["default_max_ram_mb"], settings["fast_start"]) == (6144, False), settings
PY
cmp -s "$ROOT/instances.json" "$WORK/instances.before" || fail "instances.json changed"
cmp -s "$ROOT/settings.json" "$WORK/settings.before" || fail "settings.json changed"
[ "$(cat "$ROOT/instances/$ID/saves/Welt/level.dat")" = level ] || fail "the world is gone"
[ "$(ls "$ROOT/instances")" = "$ID" ] || fail "instances/ holds $(ls "$ROOT/instances")"

# Writable again: the next save writes the store as it stands, with nothing of the failed calls.
one rename_instance "{\"id\":\"$ID\",\"name\":\"Später\"}" >/dev/null
python3 - "$ROOT/instances.json" "$ID" <<'PY' || fail "instances.json: $(cat "$ROOT/instances.json")"
import json, sys
stored = json.load(open(sys.argv[1], encoding="utf-8"))["instances"]
assert [(x["id"], x["name"], x["min_ram_mb"]) for x in stored] == [(sys.argv[2], "Später", 1024)], stored
PY
echo "every failed save of instances.json and settings.json changed nothing"

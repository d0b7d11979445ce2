#!/usr/bin/env bash
# Drives quarn-cli through the mod and pack commands of one instance against a loopback file
# host: two mods installed (one with catalogue data, one without), listed, disabled, enabled
# and removed, then the same for a resource pack and a shader pack. quarn-meta.json and the
# folders are checked after every step.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
FAKE="$QUARN_BUILD_DIR/tests/quarn-fake-services"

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
STEP="start"
fail() {
  echo "FAIL [$STEP]: $*" >&2
  exit 1
}

# The files the host serves, and their digests.
mkdir -p "$WORK/files"
head -c 40000 /dev/urandom >"$WORK/files/sodium.jar"
head -c 12345 /dev/urandom >"$WORK/files/zoom.jar"
head -c 30000 /dev/urandom >"$WORK/files/faithful.zip"
head -c 20000 /dev/urandom >"$WORK/files/bsl.zip"
sha() { sha1sum "$WORK/files/$1" | cut -d' ' -f1; }

"$FAKE" --serve /data/sodium.jar="$WORK/files/sodium.jar" --serve /data/zoom.jar="$WORK/files/zoom.jar" \
  --serve /data/faithful.zip="$WORK/files/faithful.zip" --serve /data/bsl.zip="$WORK/files/bsl.zip" \
  >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^origin ' "$WORK/server.out" && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
  sleep 0.05
done
ORIGIN="$(sed -n 's/^origin //p' "$WORK/server.out")"
[ -n "$ORIGIN" ] || fail "fake services did not start"
# The catalogue's file host (https) is pointed at the loopback server.
CDN="https://cdn.modrinth.com"
mkdir -p "$ROOT"
printf '{"origin_overrides": {"%s": "%s"}}' "$CDN" "$ORIGIN" >"$ROOT/launcher-config.json"
ID="0b6c7a52-5a1e-4c3a-9d7e-2f6f0f7f1a10"
INST="$ROOT/instances/$ID"

invoke() {
  set +e
  OUT="$("$CLI" invoke "$@" 2>"$WORK/stderr")"
  RC=$?
  set -e
}
ok() {
  invoke "$@"
  [ "$RC" -eq 0 ] || fail "$1 exited $RC: $OUT $(cat "$WORK/stderr")"
  REPLY="$OUT"
}
refused() {
  local want="$1"
  shift
  invoke "$@"
  [ "$RC" -eq 1 ] || fail "$1 exited $RC, expected 1: $OUT"
  case "$OUT" in "ERR \"$want"*) ;; *) fail "$1: got [$OUT], expected [ERR \"$want...]" ;; esac
}
# check <python expression> with reply, meta (quarn-meta.json or None), files(subdir), inst.
check() {
  python3 - "$INST" "$REPLY" "$1" <<'PY' || fail "check failed: $1"
import json, os, sys
inst, reply_text, expr = sys.argv[1:4]
reply = json.loads(reply_text) if reply_text else None
def files(sub):
    d = os.path.join(inst, sub)
    return sorted(os.listdir(d)) if os.path.isdir(d) else None
meta_path = os.path.join(inst, "quarn-meta.json")
meta_text = open(meta_path, encoding="utf-8").read() if os.path.exists(meta_path) else None
meta = json.loads(meta_text) if meta_text is not None else None
if not eval(expr):
    print("failed:", expr, "\nreply:", reply_text, "\nmeta:", meta_text, "\nmods:", files("mods"), file=sys.stderr)
    sys.exit(1)
PY
}

STEP="empty instance"
ok list_instance_mods "{\"instanceId\":\"$ID\"}"
check 'reply == [] and not os.path.exists(inst)'

STEP="install with catalogue data"
ok install_mod "{\"args\":{\"instance_id\":\"$ID\",\"url\":\"$CDN/data/sodium.jar\",\"filename\":\"sodium-fabric-0.6.jar\",\"sha1\":\"$(sha sodium.jar)\",\"project_id\":\"AANobbMI\",\"version_id\":\"v6\",\"version_number\":\"mc1.21.4-0.6.0\",\"project_title\":\"Sodium\",\"icon_url\":\"https://cdn.modrinth.com/i.png\"}}"
[ "$REPLY" = '{"filename":"sodium-fabric-0.6.jar","size":40000,"enabled":true,"project_id":"AANobbMI","version_id":"v6","version_number":"mc1.21.4-0.6.0","project_title":"Sodium","icon_url":"https://cdn.modrinth.com/i.png"}' ] ||
  fail "reply: $REPLY"
check 'files("mods") == ["sodium-fabric-0.6.jar"]'
check 'meta == {"mods": {"sodium-fabric-0.6.jar": {"project_id": "AANobbMI", "version_id": "v6", "version_number": "mc1.21.4-0.6.0", "project_title": "Sodium", "icon_url": "https://cdn.modrinth.com/i.png"}}}'
check 'meta_text.startswith("{\n  \"mods\": {\n    \"sodium-fabric-0.6.jar\": {\n      \"project_id\": \"AANobbMI\",") and not meta_text.endswith("\n")'
cmp -s "$WORK/files/sodium.jar" "$INST/mods/sodium-fabric-0.6.jar" || fail "jar content differs"

STEP="install without catalogue data"
ok install_mod "{\"args\":{\"instance_id\":\"$ID\",\"url\":\"$CDN/data/zoom.jar\",\"filename\":\"Zoomify.jar\"}}"
check 'reply["project_id"] is None and reply["size"] == 12345 and list(meta["mods"]) == ["sodium-fabric-0.6.jar"]'

STEP="a wrong digest leaves nothing"
refused "hash mismatch for $INST/mods/other.jar" install_mod "{\"args\":{\"instance_id\":\"$ID\",\"url\":\"$CDN/data/zoom.jar\",\"filename\":\"other.jar\",\"sha1\":\"$(sha sodium.jar)\"}}"
check 'files("mods") == ["Zoomify.jar", "sodium-fabric-0.6.jar"]'

STEP="list: the title is the key for sodium, the file name for Zoomify"
ok list_instance_mods "{\"instanceId\":\"$ID\"}"
check '[m["filename"] for m in reply] == ["sodium-fabric-0.6.jar", "Zoomify.jar"] and [m["project_title"] for m in reply] == ["Sodium", None]'
check 'all(list(m) == ["filename", "size", "enabled", "project_id", "version_id", "version_number", "project_title", "icon_url"] for m in reply)'

STEP="disable"
ok set_mod_enabled "{\"instanceId\":\"$ID\",\"filename\":\"sodium-fabric-0.6.jar\",\"enabled\":false}"
check 'reply is None and files("mods") == ["Zoomify.jar", "sodium-fabric-0.6.jar.disabled"] and "sodium-fabric-0.6.jar" in meta["mods"]'
ok list_instance_mods "{\"instanceId\":\"$ID\"}"
check '[(m["filename"], m["enabled"], m["project_id"]) for m in reply] == [("sodium-fabric-0.6.jar", False, "AANobbMI"), ("Zoomify.jar", True, None)]'

STEP="enable"
ok set_mod_enabled "{\"instanceId\":\"$ID\",\"filename\":\"sodium-fabric-0.6.jar\",\"enabled\":true}"
check 'files("mods") == ["Zoomify.jar", "sodium-fabric-0.6.jar"]'

STEP="remove"
ok remove_instance_mod "{\"instanceId\":\"$ID\",\"filename\":\"sodium-fabric-0.6.jar\"}"
check 'reply is None and files("mods") == ["Zoomify.jar"] and meta == {"mods": {}}'
ok remove_instance_mod "{\"instanceId\":\"$ID\",\"filename\":\"Zoomify.jar\"}"
check 'files("mods") == [] and meta_text == "{\n  \"mods\": {}\n}"'

STEP="refusals"
refused "invalid filename" remove_instance_mod "{\"instanceId\":\"$ID\",\"filename\":\"../x.jar\"}"
refused 'invalid args `instanceId` for command `list_instance_mods`: `../x` is not an instance id' \
  list_instance_mods '{"instanceId":"../x"}'
refused "invalid subdir" list_instance_resources "{\"instanceId\":\"$ID\",\"subdir\":\"mods\"}"
refused "http: refused to fetch non-https url" install_mod "{\"args\":{\"instance_id\":\"$ID\",\"url\":\"http://cdn.modrinth.com/data/zoom.jar\",\"filename\":\"z.jar\"}}"

for pack in "resourcepacks faithful.zip Faithful-32x.zip" "shaderpacks bsl.zip BSL_v8.2.zip"; do
  set -- $pack
  SUB=$1 SRC=$2 NAME=$3
  STEP="$SUB: install"
  ok install_resource "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\",\"url\":\"$CDN/data/$SRC\",\"filename\":\"$NAME\",\"sha1\":\"$(sha "$SRC")\"}"
  [ "$REPLY" = "\"$NAME\"" ] || fail "reply: $REPLY"
  check "files('$SUB') == ['$NAME']"
  cmp -s "$WORK/files/$SRC" "$INST/$SUB/$NAME" || fail "pack content differs"
  STEP="$SUB: list"
  ok list_instance_resources "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\"}"
  check "reply == [{'filename': '$NAME', 'enabled': True, 'size': os.path.getsize(os.path.join(inst, '$SUB', '$NAME'))}]"
  STEP="$SUB: disable"
  ok set_resource_enabled "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\",\"filename\":\"$NAME\",\"enabled\":false}"
  check "files('$SUB') == ['$NAME.disabled']"
  ok list_instance_resources "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\"}"
  check "[(p['filename'], p['enabled']) for p in reply] == [('$NAME', False)]"
  STEP="$SUB: enable"
  ok set_resource_enabled "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\",\"filename\":\"$NAME\",\"enabled\":true}"
  check "files('$SUB') == ['$NAME']"
  STEP="$SUB: remove"
  ok remove_instance_resource "{\"instanceId\":\"$ID\",\"subdir\":\"$SUB\",\"filename\":\"$NAME\"}"
  check "reply is None and files('$SUB') == [] and meta == {'mods': {}}"
done

STEP="tuning: switch all resource packs off"
ok install_resource "{\"instanceId\":\"$ID\",\"subdir\":\"resourcepacks\",\"url\":\"$CDN/data/faithful.zip\",\"filename\":\"a.zip\"}"
ok install_resource "{\"instanceId\":\"$ID\",\"subdir\":\"resourcepacks\",\"url\":\"$CDN/data/bsl.zip\",\"filename\":\"b.zip\"}"
ok tuning_disable_all_resourcepacks "{\"instanceId\":\"$ID\"}"
[ "$REPLY" = "2" ] || fail "count: $REPLY"
ok tuning_list_resourcepacks "{\"instanceId\":\"$ID\"}"
check "[(p['filename'], p['enabled']) for p in reply] == [('a.zip', False), ('b.zip', False)]"
echo "mods flow passed"

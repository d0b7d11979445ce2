#!/usr/bin/env bash
# Drives quarn-cli through the instance and settings commands in a fresh data root and checks
# the replies, instances.json and settings.json after every step.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli"
LAUNCHER="$QUARN_BUILD_DIR/quarn-launcher"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME="$WORK/data"
ROOT="$XDG_DATA_HOME/QuarnLauncher"
STEP=""

fail() {
  echo "FAIL [$STEP]: $*" >&2
  exit 1
}

# invoke <command> <json args>: sets OUT (stdout), ERR (stderr) and RC.
invoke() {
  set +e
  OUT="$("$CLI" invoke "$@" 2>"$WORK/stderr")"
  RC=$?
  set -e
  ERR="$(cat "$WORK/stderr")"
}

# ok <command> <json args>: the call must succeed; REPLY is its one output line.
ok() {
  invoke "$@"
  [ "$RC" -eq 0 ] || fail "$1 exited $RC: $OUT $ERR"
  [ "$(printf '%s\n' "$OUT" | wc -l)" -eq 1 ] || fail "$1 printed more than one line: $OUT"
  REPLY="$OUT"
}

# refused <expected error text> <command> <json args>
refused() {
  local want="$1"
  shift
  invoke "$@"
  [ "$RC" -eq 1 ] || fail "$1 exited $RC, expected 1: $OUT"
  local expected
  expected="ERR $(python3 -c 'import json,sys; print(json.dumps(sys.argv[1], ensure_ascii=False))' "$want")"
  [ "$OUT" = "$expected" ] || fail "$1: got [$OUT], expected [$expected]"
}

# failed_with <kind>: the last refusal's failure object on stderr, one line "failure {…}", has that cause.
failed_with() {
  python3 - "$ERR" "$1" <<'EOF' || fail "no failure line of kind $1 on stderr: $ERR"
import json, sys
err, kind = sys.argv[1:3]
lines = [l for l in err.splitlines() if l.startswith("failure ")]
assert len(lines) == 1, lines
assert json.loads(lines[0][len("failure "):])["kind"] == kind, lines[0]
EOF
}

# check <python expression>: evaluated with `reply` (the last reply, parsed), `instances` (the
# records of instances.json), `settings` (settings.json or None), `root` and `ids`.
check() {
  python3 - "$ROOT" "$REPLY" "$1" "$WORK/ids.json" <<'EOF' || fail "check failed: $1"
import json, os, sys
root, reply_text, expr, ids_path = sys.argv[1:5]
reply = json.loads(reply_text) if reply_text else None
def load(name):
    p = os.path.join(root, name)
    if not os.path.exists(p):
        return None
    with open(p, encoding="utf-8") as f:
        text = f.read()
    assert not text.endswith("\n"), name + " ends with a line break"
    return json.loads(text)
store = load("instances.json")
instances = store["instances"] if store else []
settings = load("settings.json")
ids = json.load(open(ids_path)) if os.path.exists(ids_path) else {}
names = [i["name"] for i in instances]
if not eval(expr):
    print("failed:", expr, "\nreply:", reply_text, "\ninstances:", json.dumps(instances, indent=1),
          "\nsettings:", settings, file=sys.stderr)
    sys.exit(1)
EOF
}

remember() {  # remember <name>: keeps the id of the last reply's record under a name
  python3 - "$WORK/ids.json" "$1" "$REPLY" <<'EOF'
import json, os, sys
path, name, reply = sys.argv[1:4]
ids = json.load(open(path)) if os.path.exists(path) else {}
ids[name] = json.loads(reply)["id"]
json.dump(ids, open(path, "w"))
EOF
}
id_of() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$WORK/ids.json" "$1"; }

STEP="empty start"
ok list_instances '{}'
[ "$REPLY" = "[]" ] || fail "expected [] got $REPLY"

STEP="create two instances"
ok create_instance '{"name":"Survival","versionId":"1.21.1"}'
remember a
check 'reply["name"] == "Survival" and reply["loader"] == "vanilla" and reply["min_ram_mb"] == 1024 and reply["max_ram_mb"] == 4096'
check 'instances == [reply] and os.path.isdir(os.path.join(root, "instances", reply["id"]))'
ok create_instance '{"name":"Creative","versionId":"1.20.4"}'
remember b
check 'names == ["Survival", "Creative"] and instances[1] == reply'
A="$(id_of a)"
B="$(id_of b)"

STEP="rename"
ok rename_instance "{\"id\":\"$A\",\"name\":\"Survival (2)\"}"
[ "$REPLY" = "null" ] || fail "rename replied $REPLY"
check 'names == ["Survival (2)", "Creative"]'

STEP="duplicate"
echo "saved game" > "$ROOT/instances/$A/options.txt"
ok duplicate_instance "{\"id\":\"$A\"}"
remember copy1
check 'reply["name"] == "Survival (1)" and names == ["Survival (2)", "Creative", "Survival (1)"]'
check 'instances[2] == reply and reply["id"] not in (ids["a"], ids["b"])'
check 'open(os.path.join(root, "instances", reply["id"], "options.txt")).read() == "saved game\n"'
ok duplicate_instance "{\"id\":\"$A\"}"
remember copy2
check 'reply["name"] == "Survival (3)" and len(instances) == 4'

STEP="RAM change"
ok update_instance_ram "{\"id\":\"$B\",\"minRamMb\":100,\"maxRamMb\":50}"
check 'instances[1]["min_ram_mb"] == 256 and instances[1]["max_ram_mb"] == 256'
ok update_instance_ram "{\"id\":\"$B\",\"minRamMb\":2048,\"maxRamMb\":6144}"
check 'instances[1]["min_ram_mb"] == 2048 and instances[1]["max_ram_mb"] == 6144'
refused 'invalid args `maxRamMb` for command `update_instance_ram`: invalid value: integer `-1`, expected u32' \
  update_instance_ram "{\"id\":\"$B\",\"minRamMb\":512,\"maxRamMb\":-1}"
check 'instances[1]["min_ram_mb"] == 2048 and instances[1]["max_ram_mb"] == 6144'

STEP="loader change"
ok set_instance_loader "{\"id\":\"$B\",\"loader\":\"fabric\"}"
check 'instances[1]["loader"] == "fabric" and [i["loader"] for i in instances].count("vanilla") == 3'
refused 'invalid args `loader` for command `set_instance_loader`: unknown variant `Fabric`, expected one of `vanilla`, `fabric`, `forge`, `quilt`, `neoforge`' \
  set_instance_loader "{\"id\":\"$B\",\"loader\":\"Fabric\"}"
check 'instances[1]["loader"] == "fabric"'

STEP="delete"
COPY1="$(id_of copy1)"
ok delete_instance "{\"id\":\"$COPY1\"}"
[ "$REPLY" = "null" ] || fail "delete replied $REPLY"
check 'names == ["Survival (2)", "Creative", "Survival (3)"] and ids["copy1"] not in [i["id"] for i in instances]'
check 'not os.path.exists(os.path.join(root, "instances", ids["copy1"])) and os.path.isdir(os.path.join(root, "instances", ids["a"]))'
ok list_instances '{}'
check 'reply == instances'

STEP="settings"
ok get_settings '{}'
[ "$REPLY" = '{"default_min_ram_mb":1024,"default_max_ram_mb":4096,"java_path":null,"gc":"g1","dorvo_flags":false,"fast_start":false}' ] ||
  fail "default settings: $REPLY"
ok save_settings '{"settings":{"default_min_ram_mb":8192,"default_max_ram_mb":1024,"java_path":"/opt/jdk/bin/java","gc":"zgc","fast_start":true}}'
[ "$REPLY" = "null" ] || fail "save_settings replied $REPLY"
check 'list(settings) == ["default_min_ram_mb", "default_max_ram_mb", "java_path", "gc", "dorvo_flags", "fast_start"]'
check 'settings == {"default_min_ram_mb": 8192, "default_max_ram_mb": 1024, "java_path": "/opt/jdk/bin/java", "gc": "zgc", "dorvo_flags": False, "fast_start": True}'
check 'open(os.path.join(root, "settings.json")).read().split("\n")[1] == "  \"default_min_ram_mb\": 8192,"'
ok get_settings '{}'
check 'reply == settings'
refused 'invalid args `settings` for command `save_settings`: invalid type: null, expected one of `g1`, `zgc`, `parallel`' \
  save_settings '{"settings":{"default_min_ram_mb":1,"default_max_ram_mb":2,"gc":null}}'
check 'settings["default_min_ram_mb"] == 8192'

STEP="a new instance takes the saved RAM defaults"
ok create_instance '{"name":"Klassisch","versionId":"1.8.9"}'
check 'reply["min_ram_mb"] == 8192 and reply["max_ram_mb"] == 1024 and instances[-1] == reply'

STEP="refusals"
refused 'invalid args `name` for command `create_instance`: command create_instance missing required key name' \
  create_instance '{}'
refused 'invalid args `id` for command `rename_instance`: invalid type: integer `5`, expected a string' \
  rename_instance '{"id":5,"name":"x"}'
refused 'Command List_instances not found' List_instances '{}'
failed_with unknown_command
refused 'invalid args `server` for command `launch_instance`: invalid value: integer `70000`, expected u16' \
  launch_instance '{"instanceId":"0000000f-0000-4000-8000-000000000000","server":{"host":"mc.example","port":70000}}'
refused 'instance not found: 0000000f-0000-4000-8000-000000000000' \
  rename_instance '{"id":"0000000f-0000-4000-8000-000000000000","name":"x"}'
failed_with instance_not_found
refused "invalid args \`id\` for command \`delete_instance\`: \`$B.\` is not an instance id" \
  delete_instance "{\"id\":\"$B.\"}"
failed_with bad_argument
refused 'invalid args `id` for command `duplicate_instance`: `...` is not an instance id' \
  duplicate_instance '{"id":"..."}'
refused 'instance name is empty or blank' create_instance '{"name":"","versionId":"1.8.9"}'
failed_with name_empty
refused 'instance name is empty or blank' rename_instance "{\"id\":\"$B\",\"name\":\" \\u3000\"}"
refused 'no window host to open the sign-in window in' auth_open_window '{}'
failed_with window_failed
check 'len(instances) == 4'

STEP="GPU detection and the tuning check answer without a window, whatever the arguments"
ok tuning_detect_gpu '[1,2,3]'
case "$REPLY" in '{"vendor":"'*'","name":"'*'","supports_mesh_shaders":'*) ;; *) fail "gpu: $REPLY" ;; esac
ok tuning_check_password '{"password":"whatever"}'
[ "$REPLY" = "false" ] || fail "password without a code: $REPLY"

STEP="folder opener gets the folder as its one argument"
cat >"$WORK/opener.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$#" "\$@" > "$WORK/opened.tmp" && mv "$WORK/opened.tmp" "$WORK/opened.txt"
EOF
chmod +x "$WORK/opener.sh"
printf '{"folder_opener": "%s"}' "$WORK/opener.sh" >"$ROOT/launcher-config.json"
ok open_instance_folder "{\"instanceId\":\"$B\"}"
for _ in $(seq 100); do [ -f "$WORK/opened.txt" ] && break; sleep 0.1; done
[ "$(cat "$WORK/opened.txt")" = "$(printf '1\n%s' "$ROOT/instances/$B")" ] || fail "opener got: $(cat "$WORK/opened.txt")"
refused 'invalid args `instanceId` for command `open_instance_folder`: `..` is not an instance id' \
  open_instance_folder '{"instanceId":".."}'

STEP="standard output carries only JSON lines, logging goes to standard error"
echo '{"broken' >"$ROOT/settings.json"
SPDLOG_LEVEL=debug ok get_settings '{}'
[ "$REPLY" = '{"default_min_ram_mb":1024,"default_max_ram_mb":4096,"java_path":null,"gc":"g1","dorvo_flags":false,"fast_start":false}' ] ||
  fail "settings after a damaged file: $REPLY"
case "$ERR" in *"settings.json could not be read"*) ;; *) fail "no warning on stderr: $ERR" ;; esac
ls "$ROOT" | grep -q '^settings.json.corrupt-' || fail "damaged settings.json was not kept aside"

STEP="a failed start-up ends like the launcher's"
echo '{"origin_overrides": 5}' >"$ROOT/launcher-config.json"
invoke list_instances '{}'
[ "$RC" -eq 101 ] || fail "exit status $RC"
[ -z "$OUT" ] || fail "printed on stdout: $OUT"
set +e
LAUNCHER_ERR="$(timeout 20 "$LAUNCHER" 2>&1 >/dev/null)"
LAUNCHER_RC=$?
set -e
[ "$LAUNCHER_RC" -eq 101 ] || fail "launcher exit status $LAUNCHER_RC"
[ "$ERR" = "$LAUNCHER_ERR" ] || fail "messages differ: [$ERR] vs [$LAUNCHER_ERR]"

echo "instance and settings flow: ok"

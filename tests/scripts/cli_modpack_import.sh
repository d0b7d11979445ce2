#!/usr/bin/env bash
# Imports a real-shaped modpack archive through quarn-cli: the archive (made here with Python's
# zipfile: a manifest with five files, one for the server only, and 40 overrides including a
# nested folder and one file a download also writes) and its files come from a loopback host.
# Checks the progress events, instances.json, the files and their digests, then a failing import
# that leaves nothing behind.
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
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

CDN="https://cdn.modrinth.com"
python3 - "$WORK" "$CDN" <<'PY'
import hashlib, json, os, sys, zipfile
work, cdn = sys.argv[1:3]
os.makedirs(os.path.join(work, "files"))
def blob(name, data):
    with open(os.path.join(work, "files", name), "wb") as f:
        f.write(data)
    return {"sha1": hashlib.sha1(data).hexdigest(), "sha512": hashlib.sha512(data).hexdigest()}
entries = [
    ("mods/sodium.jar", os.urandom(200000), None),
    ("mods/lithium.jar", os.urandom(50000), None),
    ("mods/server-only.jar", b"server", {"client": "unsupported", "server": "required"}),
    ("config/sodium.json", b'{"downloaded": true}', None),
    ("resourcepacks/pack.zip", os.urandom(3000), {"client": "optional", "server": "unsupported"}),
]
files = []
for i, (path, data, env) in enumerate(entries):
    name = f"f{i}"
    f = {"path": path, "hashes": blob(name, data), "downloads": [f"{cdn}/data/{name}"], "fileSize": len(data)}
    if env:
        f["env"] = env
    files.append(f)
index = {"formatVersion": 1, "game": "minecraft", "versionId": "3.1.0", "name": "Quarn Adventure",
         "summary": "test", "files": files, "dependencies": {"minecraft": "1.21.4", "fabric-loader": "0.16.9"}}
with zipfile.ZipFile(os.path.join(work, "files", "pack.mrpack"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("modrinth.index.json", json.dumps(index, indent=2))
    for i in range(37):
        z.writestr(f"overrides/config/o{i}.txt", f"override {i}")
    z.writestr("overrides/config/deep/nested/x.txt", "nested")
    z.writestr("overrides/options.txt", "fov:90\n")
    z.writestr("overrides/config/sodium.json", '{"from": "overrides"}')
bad = dict(index, dependencies={"fabric-loader": "0.16.9"})
with zipfile.ZipFile(os.path.join(work, "files", "bad.mrpack"), "w") as z:
    z.writestr("modrinth.index.json", json.dumps(bad))
json.dump(entries and [(p, hashlib.sha1(d).hexdigest()) for p, d, _ in entries], open(os.path.join(work, "digests.json"), "w"))
PY

serve=()
for f in "$WORK"/files/*; do serve+=(--serve "/data/$(basename "$f")=$f"); done
"$FAKE" "${serve[@]}" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^origin ' "$WORK/server.out" && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "fake services ended: $(cat "$WORK/server.out")"
  sleep 0.05
done
ORIGIN="$(sed -n 's/^origin //p' "$WORK/server.out")"
[ -n "$ORIGIN" ] || fail "fake services did not start"
mkdir -p "$ROOT"
printf '{"origin_overrides": {"%s": "%s"}}' "$CDN" "$ORIGIN" >"$ROOT/launcher-config.json"

"$CLI" invoke install_modpack "{\"args\":{\"mrpack_url\":\"$CDN/data/pack.mrpack\",\"project_id\":\"QADV\",\"version_id\":\"v310\",\"version_number\":\"3.1.0\",\"icon_url\":\"$CDN/icon.png\"}}" \
  >"$WORK/out" 2>"$WORK/err" || fail "install_modpack failed: $(cat "$WORK/out" "$WORK/err")"

python3 - "$ROOT" "$WORK" <<'PY' || fail "import checks failed"
import hashlib, json, os, sys
root, work = sys.argv[1:3]
lines = [json.loads(l) for l in open(os.path.join(work, "out")).read().splitlines()]
events = [(l["payload"]["stage"], l["payload"]["current"], l["payload"]["total"]) for l in lines[:-1]]
assert all(l["event"] == "install:progress" and l["payload"]["instance_id"] == "modpack" for l in lines[:-1]), lines
expected = [("modpack-download", 0, 1), ("modpack-download", 1, 1), ("modpack-files", 1, 5), ("modpack-files", 2, 5),
            ("modpack-files", 4, 5), ("modpack-files", 5, 5), ("modpack-overrides", 1, 40),
            ("modpack-overrides", 17, 40), ("modpack-overrides", 33, 40), ("modpack-overrides", 40, 40)]
assert events == expected, events
new_id = lines[-1]
instances = json.load(open(os.path.join(root, "instances.json")))["instances"]
assert len(instances) == 1 and instances[0]["id"] == new_id, instances
inst = instances[0]
assert (inst["name"], inst["version_id"], inst["loader"], inst["min_ram_mb"], inst["max_ram_mb"]) == \
    ("Quarn Adventure", "1.21.4", "fabric", 1024, 4096), inst
assert inst["modpack"] == {"project_id": "QADV", "version_id": "v310", "version_number": "3.1.0",
                           "name": "Quarn Adventure", "icon_url": "https://cdn.modrinth.com/icon.png"}, inst
d = os.path.join(root, "instances", new_id)
for path, sha1 in json.load(open(os.path.join(work, "digests.json"))):
    p = os.path.join(d, path)
    if path == "mods/server-only.jar":
        assert not os.path.exists(p)
    elif path == "config/sodium.json":
        assert open(p).read() == '{"from": "overrides"}'
    else:
        assert hashlib.sha1(open(p, "rb").read()).hexdigest() == sha1, path
assert open(os.path.join(d, "config/deep/nested/x.txt")).read() == "nested"
assert open(os.path.join(d, "config/o36.txt")).read() == "override 36"
assert sorted(os.listdir(os.path.join(root, "instances"))) == [new_id], os.listdir(os.path.join(root, "instances"))
print("import ok:", new_id)
PY

# A pack without a game version: refused, no instance, nothing left in the instances folder.
out="$("$CLI" invoke install_modpack "{\"args\":{\"mrpack_url\":\"$CDN/data/bad.mrpack\",\"project_id\":\"Q\",\"version_id\":\"v\",\"version_number\":\"1\"}}" 2>/dev/null)" &&
  fail "bad pack accepted"
[ "$(printf '%s\n' "$out" | tail -1)" = 'ERR "mrpack: no minecraft version in dependencies"' ] || fail "bad pack: $out"
[ "$(ls "$ROOT/instances" | wc -l)" = 1 ] || fail "leftovers: $(ls "$ROOT/instances")"
python3 -c 'import json,sys; assert len(json.load(open(sys.argv[1]))["instances"]) == 1' "$ROOT/instances.json" || fail "instances.json changed"
echo "modpack import passed"

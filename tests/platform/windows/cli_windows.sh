#!/usr/bin/env bash
# quarn-cli.exe under Wine, as the Windows user "Jörg Müller": the data root is the roaming
# application-data folder, names with umlauts survive the store and the folder listing and show
# as they are in a console, a folder past 260 characters is copied and removed with its instance,
# and a second quarn-cli.exe waits for the data root's lock and ends with status 3 while the
# first holds it.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli.exe"
WORK="$(mktemp -d)"
trap 'WINEPREFIX="$WORK/prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A Wine prefix of this test's own: its roaming folder starts empty. Wine names the Windows user
# after $USER.
export WINEPREFIX="$WORK/prefix" USER="Jörg Müller" LANG=C.UTF-8
wineboot -i >/dev/null 2>&1 || true
# cmd writes to a pipe in the console's code page, which has no room for every name: /u makes
# it write UTF-16.
roaming=$(wine cmd /u /c 'echo %APPDATA%' 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r\n')
ROOT=$(winepath -u "$roaming" 2>/dev/null)/QuarnLauncher
case "$ROOT" in */users/"Jörg Müller"/AppData/Roaming/QuarnLauncher) ;; *) fail "roaming folder is $ROOT" ;; esac

wine "$CLI" invoke create_instance '{"name":"Bäume & Blöcke","versionId":"1.21.1"}' >"$WORK/create" 2>"$WORK/err" ||
  fail "create_instance: $(cat "$WORK/create" "$WORK/err")"
id=$(python3 -c 'import json,sys; print(json.loads(sys.stdin.read().splitlines()[-1])["id"])' <"$WORK/create")
python3 - "$ROOT/instances.json" "$id" <<'PY' || fail "instances.json: $(cat "$ROOT/instances.json")"
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
names = [i["name"] for i in doc["instances"] if i["id"] == sys.argv[2]]
assert names == ["Bäume & Blöcke"], names
PY
wine "$CLI" invoke list_instances >"$WORK/list" 2>>"$WORK/err"
grep -q '"Bäume & Blöcke"' "$WORK/list" || fail "list_instances: $(cat "$WORK/list")"
echo "instance \"Bäume & Blöcke\" kept in $ROOT/instances.json"

# In a console (a terminal here, which Wine makes a Windows console of) umlauts show as they are,
# and once quarn-cli.exe has ended the console has the code page it had before (cmd's own chcp
# before and after). The batch file is plain ASCII: the umlauts come from quarn-cli.exe alone.
# The console is 200 columns wide, so the refusal stands on one line.
printf '@chcp\r\n@"%s" invoke rename_instance "{\\"id\\":\\"J\\u00f6rg-M\\u00fcller\\",\\"name\\":\\"x\\"}"\r\n@chcp\r\n' \
  "$(winepath -w "$CLI")" >"$WORK/console.cmd"
script -qec "stty cols 200; wine cmd /c '$(winepath -w "$WORK/console.cmd")'" /dev/null </dev/null >"$WORK/console" 2>&1 || true
tr -d '\r' <"$WORK/console" |
  grep -qF 'ERR "invalid args `id` for command `rename_instance`: `Jörg-Müller` is not an instance id"' ||
  fail "console: $(tr -d '\r' <"$WORK/console" | cat -v | head -c 600)"
pages=$(tr -d '\r' <"$WORK/console" | grep -oE ': [0-9]+$' | tr -d ': ' | sort -u | tr '\n' ' ')
[ "$(echo "$pages" | wc -w)" -eq 1 ] && [ "$pages" != "65001 " ] ||
  fail "console code page before and after: $pages ($(tr -d '\r' <"$WORK/console" | cat -v | head -c 600))"
echo "a console shows \"Jörg-Müller\", its code page ${pages% } kept"

packs="$ROOT/instances/$id/resourcepacks"
mkdir -p "$packs"
(cd "$WORK" && mkdir pack && printf '{"pack":{"pack_format":34,"description":"grün"}}' >pack/pack.mcmeta &&
  cd pack && python3 -c 'import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],"w"); z.write("pack.mcmeta"); z.close()' \
    "$packs/Grüne Blätter.zip")
wine "$CLI" invoke tuning_list_resourcepacks "{\"instanceId\":\"$id\"}" >"$WORK/packs" 2>>"$WORK/err" ||
  fail "tuning_list_resourcepacks: $(cat "$WORK/packs" "$WORK/err")"
grep -q '"Grüne Blätter.zip"' "$WORK/packs" || fail "resource packs: $(cat "$WORK/packs")"
wine "$CLI" invoke list_instance_resources "{\"instanceId\":\"$id\",\"subdir\":\"resourcepacks\"}" >"$WORK/res" 2>>"$WORK/err"
grep -q '"Grüne Blätter.zip"' "$WORK/res" || fail "instance resources: $(cat "$WORK/res")"
echo "resource pack \"Grüne Blätter.zip\" listed"

# A mod's settings deep below the instance, past the 260 characters of a Windows path: the copy
# of the instance holds them, and deleting the copy removes all of it.
deep_rel="config"
for i in 1 2 3 4 5 6 7; do deep_rel="$deep_rel/Einstellungen der Erweiterung Nummer $i"; done
mkdir -p "$ROOT/instances/$id/$deep_rel"
printf 'tief unten' >"$ROOT/instances/$id/$deep_rel/Größe.json"
length=$(python3 -c 'import sys; print(len(sys.argv[1]) + len("\\QuarnLauncher\\instances\\") + 36 + 1 + len(sys.argv[2]) + len("\\Größe.json"))' "$roaming" "$deep_rel")
[ "$length" -ge 300 ] || fail "the deep file's Windows path has only $length characters"
wine "$CLI" invoke duplicate_instance "{\"id\":\"$id\"}" >"$WORK/copy" 2>>"$WORK/err" ||
  fail "duplicate_instance: $(cat "$WORK/copy" "$WORK/err")"
copy=$(python3 -c 'import json,sys; print(json.loads(sys.stdin.read().splitlines()[-1])["id"])' <"$WORK/copy")
[ "$(cat "$ROOT/instances/$copy/$deep_rel/Größe.json" 2>/dev/null)" = "tief unten" ] ||
  fail "the copy lacks the deep file: $(cat "$WORK/err")"
wine "$CLI" invoke delete_instance "{\"id\":\"$copy\"}" >"$WORK/delete" 2>>"$WORK/err" ||
  fail "delete_instance: $(cat "$WORK/delete" "$WORK/err")"
[ ! -e "$ROOT/instances/$copy" ] || fail "the copy's folder outlived its instance: $(find "$ROOT/instances/$copy" | head -3)"
echo "a file $length characters deep was copied with its instance and removed with the copy"

# A modpack import that fails on the disk names the archive's entry: an override below another
# override that is a file.
python3 - "$WORK" <<'PY' &
import http.server, json, os, sys, zipfile
work = sys.argv[1]
with zipfile.ZipFile(f"{work}/blocked.mrpack", "w") as z:
    z.writestr("modrinth.index.json", json.dumps({"formatVersion": 1, "game": "minecraft", "versionId": "1",
        "name": "Blockiert", "files": [], "dependencies": {"minecraft": "1.21.1"}}))
    z.writestr("overrides/config", "a file")
    z.writestr("overrides/config/Größe.txt", "below the file")
os.chdir(work)
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Quiet)
open("cdn-port.tmp", "w").write(str(server.server_address[1]))
os.rename("cdn-port.tmp", "cdn-port")
server.serve_forever()
PY
cdn=$!
for _ in $(seq 1 100); do [ -s "$WORK/cdn-port" ] && break; sleep 0.1; done
[ -s "$WORK/cdn-port" ] || fail "the pack server did not start"
printf '{"origin_overrides": {"https://cdn.modrinth.com": "http://127.0.0.1:%s"}}' "$(cat "$WORK/cdn-port")" \
  >"$ROOT/launcher-config.json"
set +e
wine "$CLI" invoke install_modpack \
  '{"args":{"mrpack_url":"https://cdn.modrinth.com/blocked.mrpack","project_id":"P","version_id":"V","version_number":"1"}}' \
  >"$WORK/import" 2>>"$WORK/err"
rc=$?
set -e
kill $cdn
wait $cdn 2>/dev/null || true
last=$(tail -1 "$WORK/import" | tr -d '\r')
[ $rc -eq 1 ] && [[ "$last" == 'ERR "io: overrides/config/Größe.txt: '* ]] || fail "failed import: $rc $last"
echo "a failed import named its entry: $last"

# The lock: a run whose version-metadata server (a loopback socket that never answers) keeps
# it waiting holds the data root; a second run waits for it and then ends with status 3, naming
# the reason.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    held.append(s.accept()[0])
' "$WORK/port" &
stall=$!
for _ in $(seq 1 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || fail "the stalling server did not start"
printf '{"origin_overrides": {"https://piston-meta.mojang.com": "http://127.0.0.1:%s"}}' "$(cat "$WORK/port")" \
  >"$ROOT/launcher-config.json"
wine "$CLI" invoke list_versions '{"includeSnapshots":false}' >"$WORK/holder" 2>&1 &
holder=$!
sleep 3
set +e
started=$SECONDS
wine "$CLI" invoke list_instances >"$WORK/second" 2>"$WORK/second.err"
rc=$?
set -e
kill $stall
wait $stall 2>/dev/null || true
wait $holder 2>/dev/null || true
[ $rc -eq 3 ] || fail "second run exited $rc: $(cat "$WORK/second" "$WORK/second.err"); holder: $(cat "$WORK/holder")"
grep -q "is in use by another quarn-launcher or quarn-cli" "$WORK/second.err" ||
  fail "second run gave up without saying why: $(cat "$WORK/second.err")"
[ $((SECONDS - started)) -ge 4 ] || fail "second run did not wait for the lock"
wine "$CLI" invoke list_instances >/dev/null 2>&1 || fail "the lock outlived its holder"
echo "a second quarn-cli.exe waited and ended with status 3"

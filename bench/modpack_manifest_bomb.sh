#!/usr/bin/env bash
# The peak memory of a cold quarn-cli that is handed a manifest bomb: a ~2 MB .mrpack whose
# modrinth.index.json unpacks to 500 MiB (one real-looking manifest padded with files the client
# skips). The import must refuse it unread; printed are the reply and GNU time's peak RSS.
# MANIFEST_MIB sets the unpacked size.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${QUARN_BUILD_DIR:-build}"
ninja -C "$BUILD" quarn-cli quarn-fake-services >/dev/null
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

python3 - "$WORK/bomb.mrpack" "${MANIFEST_MIB:-500}" <<'PY'
import json, sys, zipfile
path, mib = sys.argv[1], int(sys.argv[2])
entry = json.dumps({"path": "mods/x.jar", "hashes": {"sha1": "0" * 40}, "downloads": ["https://cdn.modrinth.com/x"],
                    "env": {"client": "unsupported", "server": "required"}}).encode()
info = zipfile.ZipInfo("modrinth.index.json")
info.compress_type = zipfile.ZIP_DEFLATED
with zipfile.ZipFile(path, "w") as z, z.open(info, "w", force_zip64=True) as f:
    head = b'{"formatVersion":1,"versionId":"1","name":"Bomb","dependencies":{"minecraft":"1.21.4"},"files":[' + entry
    f.write(head)
    n, chunk = len(head), (b"," + entry) * 1000
    while n < mib << 20:
        f.write(chunk)
        n += len(chunk)
    f.write(b"]}")
PY

"$BUILD/tests/quarn-fake-services" --serve "/data/bomb.mrpack=$WORK/bomb.mrpack" >"$WORK/server.out" 2>&1 &
SERVER_PID=$!
for _ in $(seq 200); do
  grep -q '^origin ' "$WORK/server.out" && break
  sleep 0.05
done
ORIGIN="$(sed -n 's/^origin //p' "$WORK/server.out")"
export XDG_DATA_HOME="$WORK/data"
mkdir -p "$XDG_DATA_HOME/QuarnLauncher"
printf '{"origin_overrides": {"https://cdn.modrinth.com": "%s"}}' "$ORIGIN" >"$XDG_DATA_HOME/QuarnLauncher/launcher-config.json"
echo "pack: $(stat -c %s "$WORK/bomb.mrpack") bytes, manifest $(unzip -l "$WORK/bomb.mrpack" | awk 'NR==4 {print $1}') bytes unpacked"
/usr/bin/time -f "peak rss %M KiB, wall %e s" -o "$WORK/time.txt" "$BUILD/quarn-cli" invoke install_modpack \
  '{"args":{"mrpack_url":"https://cdn.modrinth.com/data/bomb.mrpack","project_id":"P","version_id":"V","version_number":"1"}}' \
  | grep -v '^{' || true
cat "$WORK/time.txt"

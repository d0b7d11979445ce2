#!/usr/bin/env bash
# quarn-cli.exe under Wine with `extra_ca_file` set: the file's roots come on top of the Windows
# certificate store. A service signed by a root of the store stays trusted beside one signed by a
# root of the file, and one signed by neither is refused as a failed secure connection.
set -euo pipefail
CLI="$QUARN_BUILD_DIR/quarn-cli.exe"
CHILD="$QUARN_BUILD_DIR/tests/quarn-test-child.exe"
MANIFEST="$QUARN_SOURCE_DIR/tests/fixtures/game-metadata/version_manifest_v2.json"
WORK="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  WINEPREFIX="$WORK/prefix" wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Three roots, each signing one service's certificate for localhost: one the Windows store
# trusts, one named by extra_ca_file, one nobody trusts.
cd "$WORK"
for root in store extra stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quarn test root $root" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$root-root.key" -out "$root-root.pem" 2>/dev/null
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$root-server.key" \
    -out "$root-server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$root-server.ext"
  openssl x509 -req -in "$root-server.csr" -CA "$root-root.pem" -CAkey "$root-root.key" -CAcreateserial -days 2 \
    -extfile "$root-server.ext" -out "$root-server.pem" 2>/dev/null
done
openssl x509 -in store-root.pem -outform DER -out store-root.der

# One TLS service per root, each serving the version manifest; their ports in $WORK/ports.
python3 - "$WORK" "$MANIFEST" <<'PY' &
import http.server, ssl, sys, threading
work, manifest = sys.argv[1], open(sys.argv[2], "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = manifest if self.path == "/mc/game/version_manifest_v2.json" else b"{}"
        self.send_response(200 if body is manifest else 404)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
ports = []
for root in ("store", "extra", "stranger"):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(f"{work}/{root}-server.pem", f"{work}/{root}-server.key")
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    ports.append(str(server.server_address[1]))
open(f"{work}/ports.tmp", "w").write(" ".join(ports) + "\n")
import os
os.rename(f"{work}/ports.tmp", f"{work}/ports")
threading.Event().wait()
PY
server=$!
for _ in $(seq 1 100); do [ -s "$WORK/ports" ] && break; sleep 0.1; done
[ -s "$WORK/ports" ] || fail "the TLS services did not start"
read -r store_port extra_port stranger_port <"$WORK/ports"

export WINEPREFIX="$WORK/prefix" USER="quarn" LANG=C.UTF-8 WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
wine "$CHILD" trust "$(winepath -w "$WORK/store-root.der")" || fail "the store root could not be added"
roaming=$(wine cmd /u /c 'echo %APPDATA%' 2>/dev/null | iconv -f UTF-16LE -t UTF-8 | tr -d '\r\n')
ROOT=$(winepath -u "$roaming" 2>/dev/null)/QuarnLauncher
mkdir -p "$ROOT"
extra_ca=$(winepath -w "$WORK/extra-root.pem")

# configure <port> [extra_ca_file]: the version metadata service at that port of this machine.
configure() {
  python3 - "$ROOT/launcher-config.json" "$1" "${2:-}" <<'PY'
import json, sys
config = {"origin_overrides": {"https://piston-meta.mojang.com": f"https://localhost:{sys.argv[2]}"}}
if sys.argv[3]:
    config["extra_ca_file"] = sys.argv[3]
open(sys.argv[1], "w", encoding="utf-8").write(json.dumps(config))
PY
}
# versions <what>: list_versions must succeed and list the manifest's releases.
versions() {
  wine "$CLI" invoke list_versions '{"includeSnapshots":false}' >"$WORK/out" 2>"$WORK/err" ||
    fail "$1: $(tr -d '\r' <"$WORK/out") $(tail -5 "$WORK/err")"
  grep -q '"1.21.4"' "$WORK/out" || fail "$1: no versions in $(head -c 300 "$WORK/out")"
  echo "$1: trusted"
}

configure "$store_port"
versions "a root of the Windows store, no extra file"
configure "$store_port" "$extra_ca"
versions "a root of the Windows store beside the extra file"
configure "$extra_port" "$extra_ca"
versions "the extra file's root"
configure "$stranger_port" "$extra_ca"
set +e
wine "$CLI" invoke list_versions '{"includeSnapshots":false}' >"$WORK/out" 2>"$WORK/err"
rc=$?
set -e
[ $rc -eq 1 ] || fail "a root of neither: exit $rc: $(tr -d '\r' <"$WORK/out")"
tail -1 "$WORK/out" | tr -d '\r' | grep -q '^ERR "http: .*trust error' || fail "a root of neither: $(tr -d '\r' <"$WORK/out")"
echo "a root of neither: refused ($(tail -1 "$WORK/out" | tr -d '\r' | head -c 200))"

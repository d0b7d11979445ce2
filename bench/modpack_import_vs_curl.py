#!/usr/bin/env python3
"""A cold modpack import as a new user would run it, against curl and unzip.

The pack is shaped like a real one: 150 mod files of 50 KB to 5 MB (spread evenly over the orders
of magnitude, random bytes with real SHA-1 and SHA-512 digests and sizes in the manifest) and 500
small override files (200 B to 8 KB of text, deflated) in nested folders (--files and
--overrides change the counts). It is served by nginx on loopback when nginx is installed, else
by bench/serve_dir. Each run imports it with a cold
`quarn-cli invoke install_modpack` on an empty data root, alternating with
`curl --parallel --parallel-max 16` fetching the archive and the same files into an empty folder
followed by `unzip` of the overrides. Both sides run once straight on loopback and once through
bench/delay_proxy.py, which adds a round trip of --delay ms (50 by default). Printed for each:
the median of the paired ratios of wall time (each import over the curl run of its own round)
with their min and max, and each side's median CPU time and peak RSS.

usage: bench/modpack_import_vs_curl.py [--runs R] [--delay MS] [--files N] [--overrides N]
                                       [--build DIR] [--work DIR] [--cli PATH] [--baseline PATH]
                                       [--only loopback|proxy]
"""

import argparse
import hashlib
import io
import json
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from install_vs_curl import free_port, fresh, measured, start_server, write  # noqa: E402

CDN = "https://cdn.modrinth.com"
PACK_PATH = "/packs/bench.mrpack"


def generate(www, n_files, n_overrides, seed=7):
    """Writes the served tree; returns the URL paths curl fetches."""
    marker = os.path.join(www, ".complete")
    listing = os.path.join(www, ".files.json")
    if os.path.exists(marker):
        return json.load(open(listing))
    shutil.rmtree(www, ignore_errors=True)
    rng = random.Random(seed)
    paths, files = [], []
    for i in range(n_files):
        size = int(10 ** rng.uniform(4.7, 6.7))  # 50 KB to 5 MB
        data = rng.randbytes(size)
        url_path = f"/data/mod{i}/versions/1.{i}/mod{i}.jar"
        write(os.path.join(www, url_path.lstrip("/")), data)
        paths.append(url_path)
        files.append({"path": f"mods/mod{i}.jar",
                      "hashes": {"sha1": hashlib.sha1(data).hexdigest(), "sha512": hashlib.sha512(data).hexdigest()},
                      "env": {"client": "required", "server": "required"},
                      "downloads": [CDN + url_path], "fileSize": size})
    index = {"formatVersion": 1, "game": "minecraft", "versionId": "1.0.0", "name": "Bench Pack", "files": files,
             "dependencies": {"minecraft": "1.21.4", "fabric-loader": "0.16.9"}}
    archive = io.BytesIO()
    words = ["enabled", "true", "false", "render", "distance", "volume", "key", "option", "scale", "0.5", "16"]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("modrinth.index.json", json.dumps(index, indent=1))
        for i in range(n_overrides):
            size = int(10 ** rng.uniform(2.3, 3.9))  # 200 B to 8 KB
            text = []
            while sum(len(t) for t in text) < size:
                text.append(f"{rng.choice(words)}.{rng.choice(words)} = {rng.choice(words)}\n")
            z.writestr(f"overrides/config/mod{i % 150}/part{i // 150 % 100}/settings{i}.toml", "".join(text))
    write(os.path.join(www, PACK_PATH.lstrip("/")), archive.getvalue())
    paths.insert(0, PACK_PATH)
    json.dump(paths, open(listing, "w"))
    open(marker, "w").close()
    return paths


def start_proxy(target_port, delay_ms):
    port = free_port()
    proc = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "delay_proxy.py"),
                             str(port), str(target_port), str(delay_ms)], stdout=subprocess.PIPE, text=True)
    if proc.stdout.readline().strip() != "ready":
        proc.kill()
        sys.exit("the delay proxy did not start")
    return proc, port


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--delay", type=float, default=50.0, help="round trip the proxy adds, in ms")
    ap.add_argument("--files", type=int, default=150)
    ap.add_argument("--overrides", type=int, default=500)
    ap.add_argument("--build", default=os.environ.get("QUARN_BUILD_DIR", "build"))
    ap.add_argument("--work", default=None, help="the generated pack and server files (kept between runs)")
    ap.add_argument("--cli", default=None, help="the quarn-cli to run (default: the build's)")
    ap.add_argument("--baseline", default=None, help="another quarn-cli run in the same rounds, for a before/after")
    ap.add_argument("--only", choices=["loopback", "proxy"], default=None)
    a = ap.parse_args()

    build = os.path.abspath(a.build)
    cli = os.path.abspath(a.cli) if a.cli else os.path.join(build, "quarn-cli")
    work = os.path.abspath(a.work or f"/tmp/quarn-modpack-bench-{os.getuid()}")
    www = os.path.join(work, f"www-{a.files}-{a.overrides}")
    os.makedirs(work, exist_ok=True)
    paths = generate(www, a.files, a.overrides)
    total = sum(os.path.getsize(os.path.join(www, p.lstrip("/"))) for p in paths)
    print(f"pack: {a.files} files, {a.overrides} overrides; {len(paths)} downloads, {total / 1e6:.0f} MB")

    server, port, kind = start_server(work, www, build)
    proxy, proxy_port = start_proxy(port, a.delay)
    args = json.dumps({"args": {"mrpack_url": CDN + PACK_PATH, "project_id": "BENCH", "version_id": "v1",
                                "version_number": "1.0.0"}})
    results = {}
    try:
        modes = [("loopback", port), (f"proxy +{a.delay:g} ms", proxy_port)]
        if a.only:
            modes = [m for m in modes if m[0].startswith(a.only)]
        for mode, mode_port in modes:
            origin = f"http://127.0.0.1:{mode_port}"
            curl_out = os.path.join(work, f"curl-{os.getpid()}")
            curl_config = os.path.join(work, "curl.config")
            with open(curl_config, "w") as f:
                for p in paths:
                    f.write(f'url = "{origin}{p}"\noutput = "{curl_out}{p}"\n')
            curl_cmd = ["sh", "-c", f'curl --parallel --parallel-max 16 --create-dirs --fail --silent --show-error '
                                    f'--config "{curl_config}" && unzip -q -o "{curl_out}{PACK_PATH}" "overrides/*" '
                                    f'-d "{curl_out}/instance"']
            xdg = os.path.join(work, f"xdg-{os.getpid()}")
            root = os.path.join(xdg, "QuarnLauncher")
            env = dict(os.environ, XDG_DATA_HOME=xdg, SPDLOG_LEVEL="warn")
            sides = ["quarn", "curl"] + (["baseline"] if a.baseline else [])
            got = {s: [] for s in sides}
            for run in range(a.runs):
                for side in (sides if run % 2 == 0 else sides[::-1]):
                    if side == "curl":
                        fresh(curl_out)
                        got[side].append(measured(curl_cmd))
                        continue
                    fresh(root)
                    with open(os.path.join(root, "launcher-config.json"), "w") as f:
                        json.dump({"origin_overrides": {CDN: origin}}, f)
                    program = cli if side == "quarn" else os.path.abspath(a.baseline)
                    got[side].append(measured([program, "invoke", "install_modpack", args], env))
            shutil.rmtree(xdg, ignore_errors=True)
            shutil.rmtree(curl_out, ignore_errors=True)
            results[mode] = got
    finally:
        proxy.send_signal(signal.SIGTERM)
        proxy.wait()
        server.send_signal(signal.SIGTERM)
        server.wait()

    med = statistics.median
    print(f"server: {kind}; runs: {a.runs} each, alternating")
    for mode, got in results.items():
        ours, theirs = got["quarn"], got["curl"]
        # Paired: the import and curl of one round ran next to each other, under the same load.
        ratios = [q[0] / c[0] for q, c in zip(ours, theirs)]
        print(f"[{mode}]")
        print(f"  import:       wall {med([r[0] for r in ours]):.3f} s  cpu {med([r[1] for r in ours]):.2f} s  "
              f"peak rss {max(r[2] for r in ours):.0f} MiB")
        print(f"  curl + unzip: wall {med([r[0] for r in theirs]):.3f} s  cpu {med([r[1] for r in theirs]):.2f} s  "
              f"peak rss {max(r[2] for r in theirs):.0f} MiB")
        print(f"  ratio import/curl, median of {len(ratios)} paired rounds: {med(ratios):.2f} "
              f"(min {min(ratios):.2f}, max {max(ratios):.2f})")
        if "baseline" in got:
            b = [q[0] / c[0] for q, c in zip(got["baseline"], theirs)]
            print(f"  baseline: wall {med([r[0] for r in got['baseline']]):.3f} s; ratio baseline/curl: {med(b):.2f} "
                  f"(min {min(b):.2f}, max {max(b):.2f})")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A fresh install of a generated version as a new user would run it, against curl.

The version is shaped like a real release: 70 libraries, a 28 MB client jar and N asset objects
of the real size mix (90 % 1–64 KiB, 10 % 64 KiB–2 MiB), random bytes with real digests. It is
served by nginx on loopback when nginx is installed, else by bench/serve_dir (the tests' fake
server). Each run starts a cold `quarn-cli install-version` on an empty data root, alternating
with `curl --parallel --parallel-max 16` fetching the same files into an empty folder. Printed:
the median ratio of wall time with min and max, and each side's CPU time and peak RSS.

With --wine EXE the Windows build's quarn-cli.exe installs the same version under Wine in the same
rounds (a Wine prefix of its own, made once, with its server kept running between runs; the data
root is the prefix's roaming folder), and its wall time is compared with the Linux install's.

usage: bench/install_vs_curl.py [--objects N] [--runs R] [--build DIR] [--work DIR] [--out DIR]
                               [--cli PATH] [--baseline PATH] [--wine EXE]
"""

import argparse
import hashlib
import json
import os
import random
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

VERSION_ID = "1.99-bench"
META = "https://piston-meta.mojang.com"
DATA = "https://piston-data.mojang.com"
LIBS = "https://libraries.minecraft.net"
OBJECTS = "https://resources.download.minecraft.net"
GAME_ORIGINS = [META, DATA, LIBS, OBJECTS, "https://launchermeta.mojang.com", "https://launcher.mojang.com"]
MANIFEST_PATH = "/mc/game/version_manifest_v2.json"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def generate(www, objects, seed=1):
    """Writes the served tree; returns [(url path, size)] of every file the install fetches."""
    marker = os.path.join(www, ".complete")
    listing = os.path.join(www, ".files.json")
    if os.path.exists(marker):
        return json.load(open(listing))
    shutil.rmtree(www, ignore_errors=True)
    rng = random.Random(seed)
    files = []

    def put(url_path, data):
        write(os.path.join(www, url_path.lstrip("/")), data)
        files.append((url_path, len(data)))
        return hashlib.sha1(data).hexdigest()

    jar = rng.randbytes(28 * 1000 * 1000)
    jar_sha1 = hashlib.sha1(jar).hexdigest()
    jar_path = f"/v1/objects/{jar_sha1}/client.jar"
    put(jar_path, jar)

    libraries = []
    for i in range(70):
        # Real libraries run from a few KiB to a few MiB; most are small.
        size = int(2 ** rng.uniform(13, 22))
        data = rng.randbytes(size)
        path = f"org/quarn/bench/lib{i}/1.{i}/lib{i}-1.{i}.jar"
        sha1 = put("/" + path, data)
        libraries.append({"downloads": {"artifact": {"path": path, "sha1": sha1, "size": size,
                                                     "url": f"{LIBS}/{path}"}},
                          "name": f"org.quarn.bench:lib{i}:1.{i}"})

    index = {}
    for i in range(objects):
        # Large objects (sounds, music) spread evenly over the orders of magnitude.
        size = rng.randint(1024, 64 * 1024) if rng.random() < 0.9 else int(2 ** rng.uniform(16, 21))
        data = rng.randbytes(size)
        sha1 = hashlib.sha1(data).hexdigest()
        write(os.path.join(www, sha1[:2], sha1), data)
        files.append((f"/{sha1[:2]}/{sha1}", size))
        index[f"minecraft/sounds/bench/{i}.ogg"] = {"hash": sha1, "size": size}
    index_bytes = json.dumps({"objects": index}, separators=(",", ":")).encode()
    index_sha1 = hashlib.sha1(index_bytes).hexdigest()
    index_id = f"bench-{objects}"
    index_path = f"/v1/packages/{index_sha1}/{index_id}.json"
    put(index_path, index_bytes)

    version = {
        "arguments": {"game": ["--version", "${version_name}"], "jvm": ["-cp", "${classpath}"]},
        "assetIndex": {"id": index_id, "sha1": index_sha1, "size": len(index_bytes), "totalSize": 0,
                       "url": META + index_path},
        "assets": index_id,
        "downloads": {"client": {"sha1": jar_sha1, "size": len(jar), "url": DATA + jar_path}},
        "id": VERSION_ID,
        "libraries": libraries,
        "mainClass": "bench.Main",
        "releaseTime": "2026-01-01T00:00:00+00:00",
        "time": "2026-01-01T00:00:00+00:00",
        "type": "release",
    }
    version_bytes = json.dumps(version).encode()
    version_sha1 = hashlib.sha1(version_bytes).hexdigest()
    version_path = f"/v1/packages/{version_sha1}/{VERSION_ID}.json"
    put(version_path, version_bytes)

    manifest = {"latest": {"release": VERSION_ID, "snapshot": VERSION_ID},
                "versions": [{"id": VERSION_ID, "type": "release", "url": META + version_path,
                              "time": "2026-01-02T00:00:00+00:00", "releaseTime": "2026-01-01T00:00:00+00:00",
                              "sha1": version_sha1, "complianceLevel": 1}]}
    put(MANIFEST_PATH, json.dumps(manifest).encode())
    json.dump(files, open(listing, "w"))
    open(marker, "w").close()
    return files


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(work, www, build):
    port = free_port()
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if nginx:
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off;
worker_processes 4;
pid {work}/nginx.pid;
error_log {work}/nginx-error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;
  client_body_temp_path {work}/tmp;
  proxy_temp_path {work}/tmp;
  fastcgi_temp_path {work}/tmp;
  uwsgi_temp_path {work}/tmp;
  scgi_temp_path {work}/tmp;
  types {{ }}
  default_type application/octet-stream;
  server {{
    listen 127.0.0.1:{port};
    root {www};
  }}
}}
""")
        os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
        proc = subprocess.Popen([nginx, "-c", conf, "-p", work], stderr=subprocess.DEVNULL)
        kind = "nginx"
    else:
        proc = subprocess.Popen([os.path.join(build, "bench", "serve_dir"), www, str(port)])
        kind = "serve_dir"
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return proc, port, kind
        except OSError:
            time.sleep(0.05)
    proc.kill()
    sys.exit("the loopback server did not start")


TIME = shutil.which("time") or ("/usr/bin/time" if os.path.exists("/usr/bin/time") else None)


def measured(cmd, env=None):
    """Runs a child; returns (wall seconds, CPU seconds, peak RSS in MiB).

    The peak RSS comes from GNU time when it is there: a child started straight from this script
    inherits the script's own high-water mark across exec, so wait4 would report at least the
    script's size for both sides."""
    report = None
    if TIME:
        fd, report = tempfile.mkstemp(prefix="quarn-bench-time-")
        os.close(fd)
        cmd = [TIME, "-f", "%U %S %M", "-o", report] + cmd
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({proc.returncode}): {err[-2000:]}")
    cpu, rss = usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024
    if report:
        with open(report) as f:
            user, system, peak_kib = f.read().split()[-3:]
        os.unlink(report)
        cpu, rss = float(user) + float(system), int(peak_kib) / 1024
    return wall, cpu, rss


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def wine_world(prefix):
    """A Wine prefix for quarn-cli.exe: (environment, the data root as a Linux path)."""
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", SPDLOG_LEVEL="warn",
               WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["wineserver", "-p"], env=env, check=True)
    subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # cmd /u: UTF-16 into the pipe, whatever the user's name.
    roaming = subprocess.run(["wine", "cmd", "/u", "/c", "echo %APPDATA%"], env=env, capture_output=True,
                             check=True).stdout.decode("utf-16-le").strip()
    unix = subprocess.run(["winepath", "-u", roaming], env=env, capture_output=True, text=True,
                          check=True).stdout.strip()
    return env, os.path.join(unix, "QuarnLauncher")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objects", type=int, default=3000)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--build", default=os.environ.get("QUARN_BUILD_DIR", "build"))
    ap.add_argument("--work", default=None, help="the generated versions and server files (kept between runs)")
    ap.add_argument("--out", default=None, help="where the data root and curl's files go (default: the work folder)")
    ap.add_argument("--cli", default=None, help="the quarn-cli to run (default: the build's)")
    ap.add_argument("--baseline", default=None,
                    help="another quarn-cli (an older build) run in the same rounds, for a before/after")
    ap.add_argument("--wine", default=None, help="the Windows build's quarn-cli.exe, run under Wine in the same rounds")
    a = ap.parse_args()

    build = os.path.abspath(a.build)
    cli = os.path.abspath(a.cli) if a.cli else os.path.join(build, "quarn-cli")
    work = os.path.abspath(a.work or f"/tmp/quarn-install-bench-{os.getuid()}")
    www = os.path.join(work, f"www-{a.objects}")
    os.makedirs(work, exist_ok=True)
    files = generate(www, a.objects)
    total_bytes = sum(size for _, size in files)
    print(f"version: 70 libraries, 28 MB jar, {a.objects} objects, {len(files)} files, "
          f"{total_bytes / 1e6:.0f} MB")

    server, port, kind = start_server(work, www, build)
    origin = f"http://127.0.0.1:{port}"
    try:
        curl_config = os.path.join(work, "curl.config")
        out = os.path.abspath(a.out) if a.out else work
        curl_out = os.path.join(out, f"quarn-bench-curl-{os.getpid()}")
        with open(curl_config, "w") as f:
            for path, _ in files:
                f.write(f'url = "{origin}{path}"\noutput = "{curl_out}{path}"\n')
        xdg = os.path.join(out, f"quarn-bench-xdg-{os.getpid()}")
        root = os.path.join(xdg, "QuarnLauncher")
        env = dict(os.environ, XDG_DATA_HOME=xdg, SPDLOG_LEVEL="warn")

        ours, theirs, base, wine = [], [], [], []
        sides = ["quarn", "curl"] + (["baseline"] if a.baseline else []) + (["wine"] if a.wine else [])
        if a.wine:
            wine_env, wine_root = wine_world(os.path.join(out, f"quarn-bench-wine-{os.getpid()}"))
        for run in range(a.runs):
            for side in (sides if run % 2 == 0 else sides[::-1]):
                if side == "wine":
                    fresh(wine_root)
                    with open(os.path.join(wine_root, "launcher-config.json"), "w") as f:
                        json.dump({"origin_overrides": {o: origin for o in GAME_ORIGINS}}, f)
                    wine.append(measured(["wine", os.path.abspath(a.wine), "install-version", VERSION_ID], wine_env))
                elif side in ("quarn", "baseline"):
                    fresh(root)
                    with open(os.path.join(root, "launcher-config.json"), "w") as f:
                        json.dump({"origin_overrides": {o: origin for o in GAME_ORIGINS}}, f)
                    program = cli if side == "quarn" else os.path.abspath(a.baseline)
                    (ours if side == "quarn" else base).append(measured([program, "install-version", VERSION_ID], env))
                else:
                    fresh(curl_out)
                    theirs.append(measured(["curl", "--parallel", "--parallel-max", "16", "--create-dirs",
                                            "--fail", "--silent", "--show-error", "--config", curl_config]))
        shutil.rmtree(xdg, ignore_errors=True)
        shutil.rmtree(curl_out, ignore_errors=True)
        if a.wine:
            subprocess.run(["wineserver", "-k"], env=wine_env)
            shutil.rmtree(wine_env["WINEPREFIX"], ignore_errors=True)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait()

    ratios = [q[0] / c[0] for q, c in zip(ours, theirs)]
    med = lambda xs: statistics.median(xs)
    print(f"server: {kind}; runs: {a.runs} each, alternating; peak RSS from "
          f"{'GNU time' if TIME else 'wait4 (includes this script: install the time package)'}")
    print(f"install:  wall {med([r[0] for r in ours]):.3f} s  cpu {med([r[1] for r in ours]):.2f} s  "
          f"peak rss {max(r[2] for r in ours):.0f} MiB")
    print(f"curl:     wall {med([r[0] for r in theirs]):.3f} s  cpu {med([r[1] for r in theirs]):.2f} s  "
          f"peak rss {max(r[2] for r in theirs):.0f} MiB")
    print(f"ratio install/curl: {med(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f})")
    print(f"cpu install/curl: {med([r[1] for r in ours]) / med([r[1] for r in theirs]):.2f}")
    if base:
        b = [q[0] / c[0] for q, c in zip(base, theirs)]
        print(f"baseline: wall {med([r[0] for r in base]):.3f} s  cpu {med([r[1] for r in base]):.2f} s  "
              f"peak rss {max(r[2] for r in base):.0f} MiB")
        print(f"ratio baseline/curl: {med(b):.2f} (min {min(b):.2f}, max {max(b):.2f}); "
              f"cpu baseline/curl: {med([r[1] for r in base]) / med([r[1] for r in theirs]):.2f}")
    if wine:
        w = [x[0] / q[0] for x, q in zip(wine, ours)]
        print(f"wine:     wall {med([r[0] for r in wine]):.3f} s  cpu {med([r[1] for r in wine]):.2f} s  "
              f"peak rss {max(r[2] for r in wine):.0f} MiB (cpu and rss without the Wine server)")
        print(f"ratio wine/install: {med(w):.2f} (min {min(w):.2f}, max {max(w):.2f})")


if __name__ == "__main__":
    main()

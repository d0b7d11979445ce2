#!/usr/bin/env python3
"""Start to page shown and idle memory: the launcher against a minimal GTK 3 + WebKitGTK window.

Both programs write "page shown <CLOCK_MONOTONIC microseconds>" to stderr when their page has
drawn its first frame (the launcher when QUARN_REPORT_PAGE_SHOWN=1: two animation frames after
the page marked its first page; bench/min_window: two animation frames after its page's body
was parsed). The start time is taken from the same clock just before the process is spawned.
After the page is shown and the program has idled for --idle seconds, the PSS and the anonymous
memory (/proc/<pid>/smaps_rollup) of the program and all its descendants (the web and network
processes) are summed. Both paint their web content on the CPU, as the launcher does by itself
(WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 for both; --env can change it for both). Every round runs
both programs, one after the other, alternating which goes first; every run gets fresh, empty
data, cache and config folders (so the launcher starts on an empty data root, as on a first
start).

Printed: per-run figures; the medians with min–max of each side; then, compared within each
round (the two runs of a round share the machine's load of the moment), the median with min–max
of the rounds' start ratios (launcher / minimal) and of their memory differences (launcher -
minimal) in MiB, PSS and anonymous memory (which other WebKit processes on the machine do not
move), with a breakdown per process kind.

Run under an X server and a D-Bus session, with no network but loopback; bench/page_start.sh
sets all three up.

usage: bench/page_start.py [--build DIR] [--rounds N] [--idle S] [--json PATH]
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def children_map():
    """pid -> [child pids] for every process now running."""
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses: the fields follow the last ")".
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(name))
    return kids


def process_tree(pid):
    kids = children_map()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory_kib(pid):
    """(PSS, anonymous) in KiB. PSS shares each mapped page among the processes that map it, so
    it drops while other WebKit processes on the machine map the same libraries; the anonymous
    memory (heaps, the script engine, drawing buffers) is the process's own and does not."""
    pss = anon = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith("Anonymous:"):
                    anon = int(line.split()[1])
    except OSError:
        pass
    return pss, anon


def kind_of(pid, root):
    name = comm(pid)
    if pid == root:
        return "ui"
    if name.startswith("WebKitWebProc"):
        return "web"
    if name.startswith("WebKitNetwork"):
        return "network"
    return "other"


KINDS = ["ui", "web", "network", "other"]


def run_once(argv, env, idle, timeout):
    """Starts argv, waits for its "page shown" line, idles, measures, stops it.
    Returns {"start_ms": float, "pss": {kind: KiB}, "anon": {kind: KiB}, "procs": [(name, PSS KiB)]}."""
    shown = threading.Event()
    result = {}
    lines = []

    t0_us = time.monotonic_ns() // 1000
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)

    def read_stderr():
        for line in proc.stderr:
            lines.append(line)
            if line.startswith("page shown ") and not shown.is_set():
                result["shown_us"] = int(line.split()[2])
                shown.set()

    reader = threading.Thread(target=read_stderr, daemon=True)
    reader.start()
    tree = []
    try:
        if not shown.wait(timeout):
            raise RuntimeError(f"{os.path.basename(argv[0])}: no 'page shown' line within {timeout} s; "
                               f"stderr:\n{''.join(lines[-30:])}")
        time.sleep(idle)
        tree = process_tree(proc.pid)
        pss = {k: 0 for k in KINDS}
        anon = {k: 0 for k in KINDS}
        procs = []
        for pid in tree:
            p, u = memory_kib(pid)
            pss[kind_of(pid, proc.pid)] += p
            anon[kind_of(pid, proc.pid)] += u
            procs.append((comm(pid), p))
        return {"start_ms": (result["shown_us"] - t0_us) / 1000.0, "pss": pss, "anon": anon, "procs": procs}
    finally:
        tree = tree or process_tree(proc.pid)
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        # The web processes end with their parent; wait for them so the next run starts alone.
        deadline = time.time() + 10
        for pid in tree[1:]:
            while os.path.exists(f"/proc/{pid}") and time.time() < deadline:
                time.sleep(0.05)
            if os.path.exists(f"/proc/{pid}"):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        reader.join(5)


def network_devices():
    """The network devices other than loopback that this process sees."""
    with open("/proc/net/dev") as f:
        names = [line.split(":", 1)[0].strip() for line in f if ":" in line]
    return [n for n in names if n != "lo"]


def fresh_env(base, tmp):
    env = dict(base)
    for var in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        path = os.path.join(tmp, var.lower())
        os.makedirs(path)
        env[var] = path
    return env


def spread(values):
    return f"{statistics.median(values):8.1f} ({min(values):.1f}–{max(values):.1f})"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--idle", type=float, default=5.0, help="seconds idle after the page is shown")
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--json", help="also write every run's figures to this file")
    ap.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                    help="an environment variable for both programs (repeatable)")
    ap.add_argument("--launcher-env", action="append", default=[], metavar="NAME=VALUE",
                    help="an environment variable for the launcher only (repeatable)")
    args = ap.parse_args()

    launcher = os.path.abspath(os.path.join(args.build, "quarn-launcher"))
    minimal = os.path.abspath(os.path.join(args.build, "bench", "min_window"))
    page = "file://" + os.path.join(HERE, "min_page.html")
    for exe in (launcher, minimal):
        if not os.access(exe, os.X_OK):
            sys.exit(f"missing {exe} (build it: ninja -C {args.build} quarn-launcher min_window)")
    if not os.environ.get("DISPLAY"):
        sys.exit("no DISPLAY: run under an X server (bench/page_start.sh uses xvfb-run)")
    outside = network_devices()
    if outside:
        sys.exit(f"network devices besides loopback: {', '.join(outside)}; run in a network namespace of its own "
                 "(bench/page_start.sh does), so that no side reaches an outside service")

    # The same environment for both; no accessibility bus in the bench's D-Bus session. Both paint
    # the web content on the CPU, as the launcher does on its own (it sets this variable only
    # where it is not set): a minimal window painting on the GPU would keep a GL context per
    # painting thread, about 20 MiB more, and the comparison would flatter the launcher.
    # `--env WEBKIT_SKIA_ENABLE_CPU_RENDERING=0` puts both on the GPU.
    base = dict(os.environ, NO_AT_BRIDGE="1", QUARN_REPORT_PAGE_SHOWN="1", WEBKIT_SKIA_ENABLE_CPU_RENDERING="1")
    base.update(dict(kv.split("=", 1) for kv in args.env))
    only_launcher = dict(kv.split("=", 1) for kv in args.launcher_env)
    print("web content painted on the " + ("CPU" if base["WEBKIT_SKIA_ENABLE_CPU_RENDERING"] == "1" else "GPU")
          + " by both; no network but loopback")
    if args.env or only_launcher:
        print(f"environment: both {args.env or '-'}, launcher only {args.launcher_env or '-'}")
    sides = {"launcher": [launcher], "minimal": [minimal, page]}
    runs = {"launcher": [], "minimal": []}
    # Both sides share the machine's load; a busy machine widens the spread, not the ratio alone.
    print("load average at start: {:.1f} {:.1f} {:.1f}".format(*os.getloadavg()), flush=True)
    work = tempfile.mkdtemp(prefix="quarn-page-start-")
    try:
        for r in range(args.rounds):
            order = ["launcher", "minimal"] if r % 2 == 0 else ["minimal", "launcher"]
            for side in order:
                tmp = tempfile.mkdtemp(dir=work)
                env = fresh_env(base, tmp)
                if side == "launcher":
                    env.update(only_launcher)
                got = run_once(sides[side], env, args.idle, args.timeout)
                shutil.rmtree(tmp, ignore_errors=True)
                runs[side].append(got)
                total = sum(got["pss"].values()) / 1024
                parts = " ".join(f"{k} {got['pss'][k] / 1024:.1f}" for k in KINDS if got["pss"][k])
                own = sum(got["anon"].values()) / 1024
                print(f"round {r + 1} {side:8} shown {got['start_ms']:7.1f} ms  PSS {total:6.1f} MiB ({parts})"
                      f"  anonymous {own:6.1f} MiB", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def col(side, f):
        return [f(x) for x in runs[side]]

    print("load average at the end: {:.1f} {:.1f} {:.1f}".format(*os.getloadavg()))
    start_l = col("launcher", lambda x: x["start_ms"])
    start_m = col("minimal", lambda x: x["start_ms"])
    print()
    print(f"{'':24}{'launcher median (min–max)':>30}{'minimal median (min–max)':>30}")
    print(f"{'start to shown, ms':24}{spread(start_l):>30}{spread(start_m):>30}")
    mem = {}
    for measure in ("pss", "anon"):
        for kind in ["total"] + KINDS:
            def pick(x, kind=kind, measure=measure):
                return (sum(x[measure].values()) if kind == "total" else x[measure][kind]) / 1024
            mem[measure, kind] = (col("launcher", pick), col("minimal", pick))
            label = f"{measure.upper()} total, MiB" if kind == "total" else f"  {kind} process(es)"
            label = label.replace("ANON", "anonymous")
            print(f"{label:24}{spread(mem[measure, kind][0]):>30}{spread(mem[measure, kind][1]):>30}")

    # Compared within each round: a ratio of two medians would set runs of different moments of
    # the machine's load against each other.
    ratios = [l / m for l, m in zip(start_l, start_m)]

    def diffs(measure, kind):
        launcher_side, minimal_side = mem[measure, kind]
        return [l - m for l, m in zip(launcher_side, minimal_side)]

    def paired(values, fmt):
        return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))} – {fmt.format(max(values))})"

    print()
    print(f"start ratio, launcher / minimal, median of {len(ratios)} rounds (min – max): "
          f"{paired(ratios, '{:.2f}x')}")
    print("memory difference, launcher - minimal, median of the rounds (min – max), MiB:")
    for kind in ["total"] + KINDS:
        print(f"  {kind:8} PSS {paired(diffs('pss', kind), '{:+.1f}'):24}"
              f"anonymous {paired(diffs('anon', kind), '{:+.1f}')}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"runs": runs, "start_ratios": ratios, "start_ratio": statistics.median(ratios),
                       "pss_diffs_mib": diffs("pss", "total"), "pss_diff_mib": statistics.median(diffs("pss", "total")),
                       "anon_diffs_mib": diffs("anon", "total"),
                       "anon_diff_mib": statistics.median(diffs("anon", "total"))}, f, indent=1)


if __name__ == "__main__":
    main()

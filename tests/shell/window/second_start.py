"""A second quarn-launcher on a data root that a running one holds: it shows a native message
that the launcher is already running, touches no file of the data root, and leaves with status 3
(at once when no display can be reached).

Run inside `dbus-run-session -- xvfb-run -a` (tests/scripts/window_second_start.sh does)."""

import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import check, exit_on_sigterm  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
CLI = os.path.join(BUILD, "quarn-cli")
MESSAGE = "Quarn Launcher läuft bereits."


def wait_for(predicate, what, seconds=60):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError(f"timed out waiting for {what}")


def windows_of(pid):
    """The top-level windows named "Quarn Launcher" that belong to the process `pid`."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = []
    for match in re.finditer(r'^\s+(0x[0-9a-f]+) "Quarn Launcher"', tree, re.M):
        prop = subprocess.run(["xprop", "-id", match.group(1), "_NET_WM_PID"], capture_output=True, text=True).stdout
        if prop.strip().endswith(f"= {pid}"):
            found.append(match.group(1))
    return found


def lock_is_held(path):
    try:
        with open(path, "a") as f:
            fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return False
    except BlockingIOError:
        return True
    except FileNotFoundError:
        return False


def snapshot(root):
    """The data root's top-level names, and the bytes of each of its files. The web view's folders
    are left out: the running launcher's web view fills them when it likes."""
    names = sorted(n for n in os.listdir(root) if not n.startswith("webview"))
    files = {}
    for name in names:
        path = os.path.join(root, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return names, files


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-second-start-")
    root = os.path.join(tmp, "data", "QuarnLauncher")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"), NO_AT_BRIDGE="1")
    first = None
    try:
        made = subprocess.run([CLI, "invoke", "create_instance", '{"name":"Vorher","versionId":"1.21.4"}'],
                              env=env, capture_output=True, text=True)
        check(made.returncode == 0, f"create_instance: {made.stdout} {made.stderr}")

        first_err = os.path.join(tmp, "first.err")
        with open(first_err, "wb") as err:
            first = subprocess.Popen([LAUNCHER], env=env, stdout=subprocess.DEVNULL, stderr=err)

        def first_window():
            if first.poll() is not None:
                raise AssertionError(f"the first launcher ended with {first.returncode} before its window")
            return windows_of(first.pid)

        # Its window comes after its state (stores loaded, leftovers removed).
        try:
            wait_for(first_window, "the first launcher's window")
        except AssertionError as e:
            with open(first_err, "rb") as f:
                raise AssertionError(f"{e}; its error output:\n{f.read()[-2000:].decode(errors='replace')}") from None
        check(lock_is_held(os.path.join(root, "launcher.lock")), "the first launcher does not hold the lock")
        # What an interrupted save leaves: only a launcher that holds the root may remove it.
        with open(os.path.join(root, ".instances.json.tmp-0123456789ab"), "w") as f:
            f.write("half a save")
        before = snapshot(root)

        # With a display: the message box, until it is closed.
        err_path = os.path.join(tmp, "second.err")
        with open(err_path, "wb") as err:
            second = subprocess.Popen([LAUNCHER], env=env, stdout=subprocess.DEVNULL, stderr=err)
        box = wait_for(lambda: windows_of(second.pid), "the second launcher's message box")
        check(second.poll() is None, "the second launcher did not wait for its message to be read")
        with open(err_path, encoding="utf-8") as f:
            check(MESSAGE in f.read(), "the message is not on standard error")
        subprocess.run(["xwininfo", "-id", box[0]], check=True, capture_output=True)
        second.send_signal(signal.SIGTERM)
        second.wait(timeout=30)
        after = snapshot(root)
        check(after == before, f"the second launcher changed the data root: {before[0]} -> {after[0]}, "
              f"files {[n for n in set(before[1]) | set(after[1]) if before[1].get(n) != after[1].get(n)]}")

        # Without a display: the message on standard error and status 3 at once.
        headless = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        third = subprocess.run([LAUNCHER], env=headless, capture_output=True, timeout=60)
        check(third.returncode == 3, f"without a display: status {third.returncode}")
        check(MESSAGE in third.stderr.decode("utf-8"), f"without a display: {third.stderr!r}")
        check(snapshot(root) == before, "the third launcher changed the data root")

        with open(os.path.join(root, "instances.json")) as f:
            check([i["name"] for i in json.load(f)["instances"]] == ["Vorher"], "instances.json changed")
        print("second start: message shown, status 3, data root unchanged")
    finally:
        if first and first.poll() is None:
            first.send_signal(signal.SIGTERM)
            try:
                first.wait(timeout=30)
            except subprocess.TimeoutExpired:
                first.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)

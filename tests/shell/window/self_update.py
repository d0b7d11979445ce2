"""The self-update from the real launcher window: a copy of quarn-launcher in a folder of its own
offers the update of a loopback download server in its update pill; pressing it downloads a
newer build (the launcher itself with a few bytes more), puts it in place and starts it, and the
old window closes. The new launcher waits for the old one to let go of the data root and opens
its window: it never says that the launcher is already running.

Run inside `dbus-run-session -- xvfb-run -a` (tests/scripts/window_self_update.sh does)."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from second_start import lock_is_held, wait_for, windows_of  # noqa: E402
from webdriver import Driver, check, exit_on_sigterm, running  # noqa: E402
from x11_window import press_close_button  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
FAKE_SERVICES = os.path.join(BUILD, "tests", "quarn-fake-services")
SHOTS = os.path.join(BUILD, "screenshots")
SERVER = "https://downloads.quarn.test"
BUSY = "Quarn Launcher läuft bereits."


def processes_running(program):
    """The pids of running processes whose executable is the file `program` now names."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{name}/exe")
        except OSError:
            continue
        if exe == program and running(int(name)):
            found.append(int(name))
    return found


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)


def stop(pid):
    if not running(pid):
        return
    os.kill(pid, signal.SIGTERM)
    deadline = time.time() + 30
    while running(pid) and time.time() < deadline:
        time.sleep(0.1)
    if running(pid):
        os.kill(pid, signal.SIGKILL)


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-window-update-")
    data_home = os.path.join(tmp, "data")
    root = os.path.join(data_home, "QuarnLauncher")
    app = os.path.join(tmp, "app", "quarn-launcher")
    os.makedirs(root)
    os.makedirs(os.path.dirname(app))
    shutil.copy2(LAUNCHER, app)

    # The newer build: the launcher with a mark at its end (the program runs as it is).
    new_build = os.path.join(tmp, "new-build")
    shutil.copy2(LAUNCHER, new_build)
    with open(new_build, "ab") as f:
        f.write(b"\0newer build\0")
    with open(new_build, "rb") as f:
        new_sha1 = hashlib.sha1(f.read()).hexdigest()
    manifest = os.path.join(tmp, "launcher-version.json")
    with open(manifest, "w") as f:
        json.dump({"version": "0.99.0", "url": SERVER + "/quarn-launcher.exe", "url_linux": SERVER + "/quarn-launcher-linux",
                   "sha1_linux": new_sha1, "notes": "Neue Version"}, f)

    server_out = os.path.join(tmp, "server.out")
    started = []
    driver = None
    new_pid = None
    try:
        with open(server_out, "wb") as out:
            server = subprocess.Popen([FAKE_SERVICES, "--serve", f"/launcher-version.json={manifest}",
                                       "--serve", f"/quarn-launcher-linux={new_build}", "--log-requests", "yes"],
                                      stdout=out, stderr=subprocess.STDOUT)
        started.append(server)

        def read_origin():
            check(server.poll() is None, f"the fake services ended: {open(server_out).read()}")
            for line in open(server_out).read().splitlines():
                if line.startswith("origin "):
                    return line[len("origin "):]
            return None

        origin = wait_for(read_origin, "the fake services")
        with open(os.path.join(root, "launcher-config.json"), "w") as f:
            json.dump({"origin_overrides": {SERVER: origin}, "download_server": SERVER}, f)

        env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home,
                   NO_AT_BRIDGE="1")
        driver_log = os.path.join(tmp, "webdriver.log")

        def launcher_output():
            with open(driver_log, errors="replace") as f:
                return f.read()

        driver = Driver(env=env, log_path=driver_log)
        s = driver.session(app)
        s.set_timeouts(30000)
        old_pid = driver.browser_pid()
        pill = s.wait_for("const p = document.querySelector('.update-pill');"
                          "return p && p.textContent.includes('Update 0.99.0') ? p.textContent : null")
        check(s.execute("return document.querySelector('.update-pill').title") == "Neue Version", "the pill's notes")
        os.makedirs(SHOTS, exist_ok=True)
        s.screenshot(os.path.join(SHOTS, "self-update-offer.png"))
        old_window = windows_of(old_pid)
        check(old_window, "the old launcher has no window")

        def checks():
            with open(server_out) as f:
                return f.read().count("request GET /launcher-version.json")

        checks_before = checks()
        s.click(s.find(".update-pill"))
        # The new launcher runs from the target; the old one from the file it was (now ".old").
        new_pid = wait_for(lambda: next((p for p in processes_running(app) if p != old_pid), None),
                           "the new launcher to start", seconds=120)
        check(environment_of(new_pid).get(b"QUARN_STARTED_BY_UPDATE") == b"1", "the new launcher carries no mark")
        with open(app, "rb") as f:
            check(hashlib.sha1(f.read()).hexdigest() == new_sha1, "the new build is not at the target")

        # The old launcher closes its window and ends; only then may the new one hold the data root.
        wait_for(lambda: not running(old_pid), "the old launcher to end", seconds=60)
        wait_for(lambda: windows_of(new_pid), "the new launcher's window", seconds=60)
        check(running(new_pid), "the new launcher ended")
        check(lock_is_held(os.path.join(root, "launcher.lock")), "the new launcher does not hold the data root")
        # Its page runs: it asks for the update offer (the update itself asked once).
        wait_for(lambda: checks() >= checks_before + 2, "the new launcher's page to check for an update")
        check(BUSY not in launcher_output(), f"a launcher said it was already running:\n{launcher_output()[-2000:]}")
        # The new launcher removed the program the update left beside it.
        wait_for(lambda: not os.path.exists(app + ".old"), "quarn-launcher.old to be removed", seconds=30)

        press_close_button(new_pid)
        wait_for(lambda: not running(new_pid), "the new launcher to end after its close button", seconds=60)
        print(f"self-update from the window: {pill!r} pressed, new build started and shown, old one ended")
    finally:
        if new_pid:
            stop(new_pid)
        if driver:
            driver.stop()
        for p in started:
            p.terminate()
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)

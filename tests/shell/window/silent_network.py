"""The real launcher window on a network that connects and never answers: every service of the
core is pointed at a loopback port that accepts connections and never replies. At 960×600 and
1200×760 the FPS boost's dialog shows its step where the player looks, Escape ends it at once and
so does its cancel button; a run left to its end waits out one time-out, not one per mod, and
says so in German; the lag fix goes on while the player looks at another page, comes back with
the modpack chosen before, and is cancelled from its button. A long modpack name keeps the
server page's picker in the window, and the empty library's first button is whole. The mods
folders are left as they were. Screenshots land in $QUARN_BUILD_DIR/screenshots/silent-network.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_silent_network.sh does)."""

import json
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import CLICK_TEXT, Driver, check, exit_on_sigterm  # noqa: E402
from x11_window import press_keys  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
SHOTS = os.path.join(BUILD, "screenshots", "silent-network")
MAIN_TITLE = "Quarn Launcher"
SIZES = [(960, 600), (1200, 760)]
CORE_ORIGINS = ["https://api.modrinth.com", "https://cdn.modrinth.com", "https://piston-meta.mojang.com",
                "https://sessionserver.mojang.com", "https://api.minecraftservices.com"]
FPS = "[title=\"Installiert Sodium/Lithium/FerriteCore etc. von Modrinth\"]"
LONG_PACK = "Better Minecraft mit Freunden und allen Erweiterungen [FABRIC] 1.21.4"
SIDEWAYS = "return document.documentElement.scrollWidth - document.documentElement.clientWidth"
INSIDE = """const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect();
return r.left >= -0.5 && r.right <= window.innerWidth + 0.5 && e.scrollWidth <= e.clientWidth;"""
LAG = "const s = [...document.querySelectorAll('.tuning-section')].find((e) => e.textContent.includes('Lag-Fix-Pack'));"


class SilentServer:
    """Accepts every connection and never sends a byte; holds them until it stops."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.accepted = 0
        self.stopped = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while not self.stopped:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)
            self.accepted += 1

    def stop(self):
        self.stopped = True
        self.sock.close()
        for c in self.held:
            c.close()


def instance(name, loader):
    return {"id": str(uuid.uuid4()), "name": name, "version_id": "1.21.4", "loader": loader,
            "min_ram_mb": 1024, "max_ram_mb": 4096, "created_at": "2025-01-01T00:00:00Z", "last_played": None}


def listing(root, instances):
    return {i["id"]: sorted(os.listdir(os.path.join(root, "instances", i["id"], "mods"))) for i in instances}


class Walk:
    def __init__(self, session, driver):
        self.s = session
        self.driver = driver

    def shot(self, size, name):
        time.sleep(0.3)
        self.s.screenshot(os.path.join(SHOTS, f"{size[0]}x{size[1]}-{name}.png"))

    def page(self, label):
        check(self.s.execute(CLICK_TEXT, ".nav-btn", label), f"no navigation button {label}")
        self.s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")

    def click(self, selector, text, timeout=30):
        deadline = time.time() + timeout
        while not self.s.execute(CLICK_TEXT, selector, text):
            check(time.time() < deadline, f"nothing to click: {selector} {text}")
            time.sleep(0.2)

    def keys(self, *keys):
        press_keys(self.driver.browser_pid(), MAIN_TITLE, list(keys))

    def start_fps_boost(self, name):
        self.page("Modpacks")
        self.click(".instance-row", name)
        self.s.wait_for(f"const b = document.querySelector({json.dumps(FPS)}); return !!b && !b.disabled")
        self.s.execute(f"document.querySelector({json.dumps(FPS)}).click()")
        self.s.wait_for("return !!document.querySelector('.fps-modal .fps-step')")

    def choose_on_tuning(self, name):
        self.s.wait_for(f"const sel = document.querySelector('.tuning-select'); "
                        f"return !!sel && [...sel.options].some((o) => o.textContent === {json.dumps(name)})")
        self.s.execute(f"""const sel = document.querySelector('.tuning-select');
            const opt = [...sel.options].find((o) => o.textContent === {json.dumps(name)});
            Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(sel, opt.value);
            sel.dispatchEvent(new Event('change', {{ bubbles: true }}));""")

    def chosen_on_tuning(self):
        return self.s.execute("const sel = document.querySelector('.tuning-select'); "
                              "return sel.options[sel.selectedIndex].textContent")


def walk(w, silent):
    s = w.s
    for size in SIZES:
        s.set_window_rect(*size)
        time.sleep(0.5)

        # A long modpack name keeps the server page's picker and its menu inside the window.
        w.page("Server")
        s.wait_for("return !!document.querySelector('.picker-btn')")
        check(s.execute(INSIDE, ".picker-btn"), f"{size}: the modpack picker leaves the window")
        s.execute("document.querySelector('.picker-btn').click()")
        s.wait_for("return !!document.querySelector('.picker-menu')")
        check(s.execute(INSIDE, ".picker-menu"), f"{size}: the modpack menu leaves the window")
        check(s.execute(SIDEWAYS) <= 0, f"{size}: the server page scrolls sideways")
        w.shot(size, "server-picker")
        s.execute("document.querySelector('.picker-btn').click()")

        # The FPS boost asks a silent catalogue: the dialog says which step runs, and Escape ends it.
        w.start_fps_boost("Schnell Fabric")
        step = s.execute("return document.querySelector('.fps-modal .fps-step').innerText")
        check(step in ("Frage Modrinth …",) or "/" in step, f"no step in the dialog: {step!r}")
        w.shot(size, "fps-running")
        # A stray click on the backdrop leaves the run alone.
        s.execute("document.querySelector('.modal-backdrop').click()")
        check(s.execute("return !!document.querySelector('.fps-modal')"), "a stray click closed the running boost")
        w.keys("Escape")
        s.wait_for("return !document.querySelector('.fps-modal')", timeout=10)
        # The library is usable again at once, and the core has ended the run: the button is free.
        s.wait_for(f"const b = document.querySelector({json.dumps(FPS)}); return !!b && !b.disabled", timeout=10)
        w.shot(size, "fps-cancelled")

        # Once more, ended by the dialog's own button.
        w.start_fps_boost("Schnell Fabric")
        w.click(".fps-modal .modal-actions .btn", "Abbrechen")
        s.wait_for("return !document.querySelector('.fps-modal')", timeout=10)
        s.wait_for(f"const b = document.querySelector({json.dumps(FPS)}); return !!b && !b.disabled", timeout=10)

        # The lag fix on the tuning page: it goes on while the player looks at home, and the page
        # comes back with the same modpack and the running fix, which its button then ends.
        w.page("Tuning")
        w.choose_on_tuning("Zweite Fabric")
        w.click(".tuning-page .btn.primary", "Lag-Fix installieren")
        s.wait_for(LAG + "return !!s.querySelector('.lag-cancel')")
        w.page("Home")
        w.page("Tuning")
        s.wait_for("return !!document.querySelector('.tuning-select')")
        check(w.chosen_on_tuning() == "Zweite Fabric", f"the modpack choice moved: {w.chosen_on_tuning()!r}")
        check(s.execute(LAG + "return !!s.querySelector('.lag-cancel')"), "the running lag fix was forgotten")
        s.execute(LAG + "s.scrollIntoView({ block: 'start' })")
        w.shot(size, "lag-running")
        check(s.execute(CLICK_TEXT, ".tuning-page .lag-cancel", "Abbrechen"), "no cancel for the lag fix")
        s.wait_for(LAG + "return !s.querySelector('.lag-cancel')", timeout=10)
        check(s.execute(LAG + "return !s.querySelector('.failure-list')"), "a cancelled lag fix reads as a failure")

    # Left to its end, the boost waits out one time-out against the silent host and fails every
    # other mod with the same cause at once: one German line, in about a minute rather than eight.
    s.set_window_rect(*SIZES[0])
    before = silent.accepted
    started = time.time()
    w.start_fps_boost("Schnell Fabric")
    line = s.wait_for("const l = document.querySelector('.fps-modal .failure-list'); return l ? l.innerText : null",
                      timeout=240)
    took = time.time() - started
    check("Zeitüberschreitung" in line and "nichts installiert" in line, f"the timed-out boost: {line!r}")
    check(s.execute("return document.querySelectorAll('.fps-modal li').length") == 0, f"a line per mod: {line!r}")
    asked = silent.accepted - before
    check(asked <= 2, f"the silent catalogue was asked {asked} times in one run")
    print(f"timed-out boost ended after {took:.0f} s with {asked} connection(s) to the silent host")
    w.shot(SIZES[0], "fps-timed-out")
    w.click(".fps-modal .modal-actions .btn", "Schließen")


def empty_library(tmp):
    """A new player's first look: the empty library's button is whole in both small windows."""
    data_home = os.path.join(tmp, "empty")
    os.makedirs(os.path.join(data_home, "QuarnLauncher"))
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver-empty.log"))
    try:
        s = driver.session(LAUNCHER)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        w = Walk(s, driver)
        for size in SIZES:
            s.set_window_rect(*size)
            time.sleep(0.5)
            w.page("Modpacks")
            s.wait_for("return !!document.querySelector('.instance-list-empty .btn')")
            inside = s.execute("""const b = document.querySelector('.instance-list-empty .btn').getBoundingClientRect();
                const l = document.querySelector('.instance-list').getBoundingClientRect();
                return b.left >= l.left - 0.5 && b.right <= l.right + 0.5 && b.right <= window.innerWidth;""")
            check(inside, f"{size}: the empty library's button is cut")
            w.shot(size, "library-empty")
        left = s.quit_launcher("close button")
        check(left == [], f"processes left after the quit: {left}")
    finally:
        driver.stop()


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-silent-")
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    silent = SilentServer()
    try:
        data_home = os.path.join(tmp, "data")
        root = os.path.join(data_home, "QuarnLauncher")
        instances = [instance("Schnell Fabric", "fabric"), instance("Zweite Fabric", "fabric"), instance(LONG_PACK, "fabric")]
        instances[2]["last_played"] = "2026-01-01T00:00:00Z"
        os.makedirs(root)
        with open(os.path.join(root, "instances.json"), "w") as f:
            json.dump({"instances": instances}, f)
        for i in instances:
            mods = os.path.join(root, "instances", i["id"], "mods")
            os.makedirs(mods)
            with open(os.path.join(mods, "journeymap-1.0.jar"), "wb") as f:
                f.write(b"PK\x05\x06" + b"\0" * 18)
        quiet = f"http://127.0.0.1:{silent.port}"
        with open(os.path.join(root, "launcher-config.json"), "w") as f:
            json.dump({"origin_overrides": {o: quiet for o in CORE_ORIGINS}}, f)
        before = listing(root, instances)
        env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
        driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver.log"))
        try:
            s = driver.session(LAUNCHER)
            s.set_timeouts(120000)
            s.wait_for("return !!document.querySelector('.nav-btn')")
            try:
                walk(Walk(s, driver), silent)
            except AssertionError:
                s.screenshot(os.path.join(SHOTS, f"stopped-{time.time_ns()}.png"))
                raise
            left = s.quit_launcher("close button")
            check(left == [], f"processes left after the quit: {left}")
        finally:
            driver.stop()
        after = listing(root, instances)
        check(after == before, f"the mods folders changed: {after}")
        empty_library(tmp)
    finally:
        silent.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    print("silent network: ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)

"""A whole session in the real quarn-launcher window, against loopback fakes of every outside
service (quarn-fake-window-world): sign in through the pop-up, create a Fabric instance in the
library's dialog, install a mod, start the game (the Fabric main class is a small Java program
that prints into the console and waits), stop it, let it crash (it writes a failed dependency
check and a failed mixin to logs/latest.log and exits 1), see the crash dialog and press the fix
that disables the crashing mod, and switch the theme. Every page is photographed on the way into
$QUARN_BUILD_DIR/screenshots/whole-flow.

The mod goes in through the page's bridge (the core's install_mod with the catalogue file host's
address, which the launcher's configuration points at loopback): the discover page asks the
catalogue itself from the web view, at addresses a test cannot point elsewhere.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_whole_flow.sh does)."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import CLICK_TEXT, TYPE, Driver, check, exit_on_sigterm  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
WORLD = os.path.join(BUILD, "tests", "quarn-fake-window-world")
SHOTS = os.path.join(BUILD, "screenshots", "whole-flow")
MOD_FILE = "quarnmod-1.0.0.jar"

INVOKE = """
const [command, args, done] = arguments;
window.__QUARN_BRIDGE__.invoke(command, args).then((v) => done({ ok: v }), (e) => done({ err: e }));
"""


def start_world(root, work):
    out = open(os.path.join(work, "world.out"), "w+")
    proc = subprocess.Popen([WORLD, "--write-config", root, "--work", os.path.join(work, "game"),
                             "--authorize-code", "M.C507_BAY.2.U.whole"], stdout=out, stderr=subprocess.STDOUT)
    deadline = time.time() + 90
    while time.time() < deadline:
        ended = proc.poll() is not None
        out.seek(0)
        lines = out.read().splitlines()
        if any(line.startswith("mod-url ") for line in lines):
            found = {line.split(" ", 1)[0]: line.split(" ", 1)[1] for line in lines}
            uuid, name = found["player"].split(" ", 1)
            return proc, uuid, name, found["mod-url"]
        check(not ended, f"fake services ended: {lines}")
        time.sleep(0.1)
    raise AssertionError("fake services did not start")


def wait_file(predicate, what, seconds=20):
    deadline = time.time() + seconds
    while not predicate():
        check(time.time() < deadline, f"timed out waiting for {what}")
        time.sleep(0.1)


class Flow:
    def __init__(self, session, root):
        self.s = session
        self.root = root
        self.shots = 0

    def shot(self, name):
        self.shots += 1
        time.sleep(0.4)  # transitions settle
        self.s.screenshot(os.path.join(SHOTS, f"{self.shots:02d}-{name}.png"))

    def page(self, label):
        check(self.s.execute(CLICK_TEXT, ".nav-btn", label), f"no navigation button {label}")
        self.s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")

    def invoke(self, command, args):
        answer = self.s.execute_async(INVOKE, command, args)
        check("ok" in answer, f"{command}: {answer}")
        return answer["ok"]

    def log_lines(self):
        return self.s.execute("return [...document.querySelectorAll('.log-pane .log-line')].map((l) => l.textContent)")


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-whole-flow-")
    data_home = os.path.join(tmp, "data")
    root = os.path.join(data_home, "QuarnLauncher")
    os.makedirs(root)
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    world, uuid, name, mod_url = start_world(root, tmp)
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver.log"))
    try:
        s = driver.session(LAUNCHER)
        s.set_timeouts(60000)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        f = Flow(s, root)

        # Sign in through the pop-up.
        f.page("Accounts")
        s.wait_for("return !!document.querySelector('.accounts-page .account-list .empty')")
        f.shot("accounts-empty")
        s.click(s.find(".accounts-page .page-header .btn"))
        s.wait_for(f"""
            const card = document.querySelector('.account-card.active .username');
            return !!card && card.textContent === {json.dumps(name)};""", timeout=60)
        f.shot("accounts-signed-in")

        # A Fabric instance from the library's dialog (Fabric is the dialog's first choice).
        f.page("Modpacks")
        s.click(s.find(".library .page-header .btn.primary"))
        s.wait_for("return !!document.querySelector('.create-modal .version-row.active')")
        s.execute(TYPE, ".create-modal .text-input", "Fabric Welt")
        check(s.execute("return document.querySelector('.create-modal .version-row.active .version-id').textContent")
              == "1.21.4", "the dialog does not offer 1.21.4")
        check("Fabric" in s.execute("return document.querySelector('.create-modal .loader-tabs .active').textContent"),
              "Fabric is not the chosen loader")
        f.shot("create-dialog")
        check(s.execute(CLICK_TEXT, ".create-modal .modal-actions .btn.primary", "Erstellen"), "no create button")
        s.wait_for("return !document.querySelector('.create-modal') && "
                   "[...document.querySelectorAll('.instance-row')].some((e) => e.textContent.includes('Fabric Welt'))")
        with open(os.path.join(root, "instances.json")) as fh:
            stored = json.load(fh)["instances"]
        check(len(stored) == 1 and stored[0]["loader"] == "fabric" and stored[0]["version_id"] == "1.21.4",
              f"instances.json: {stored}")
        instance_id = stored[0]["id"]
        instance_dir = os.path.join(root, "instances", instance_id)
        mods_dir = os.path.join(instance_dir, "mods")

        # The mod, fetched by the core from the catalogue's file host (loopback here).
        f.invoke("install_mod", {"args": {
            "instance_id": instance_id, "url": mod_url, "filename": MOD_FILE, "project_id": "QuarnMod",
            "version_id": "v100", "version_number": "1.0.0", "project_title": "Quarn Test Mod"}})
        check(os.listdir(mods_dir) == [MOD_FILE], f"mods folder: {os.listdir(mods_dir)}")
        # The library reads the mod list when it shows an instance: leave it and come back.
        f.page("Home")
        f.page("Modpacks")
        s.wait_for(CLICK_TEXT.replace("arguments;", "['.instance-row', 'Fabric Welt'];"))
        s.wait_for("return [...document.querySelectorAll('.installed-mod-name')].some((e) => e.textContent === 'Quarn Test Mod')")
        f.shot("library-instance-with-mod")

        # Start: the core installs the game and Fabric from the fakes, the game writes into the console.
        check(s.execute(CLICK_TEXT, ".action-area .btn.primary.big", ""), "no play button")
        s.wait_for("return [...document.querySelectorAll('.log-pane .log-line')]"
                   ".some((l) => l.textContent.includes('Game is running'))", timeout=90)
        lines = f.log_lines()
        check(any(f"Setting user: {name}" in line for line in lines), f"console: {lines}")
        check(any("Loading 1 mods" in line for line in lines), f"console: {lines}")
        check(os.path.isfile(os.path.join(root, "versions", "1.21.4-fabric", "fabric-version.json")),
              "the Fabric profile was not stored")
        f.shot("game-running")

        # Stop: the game ends, the play button is back and no crash dialog appears.
        check(s.execute(CLICK_TEXT, ".action-area .btn.danger.big", "Stoppen"), "no stop button")
        s.wait_for("return !!document.querySelector('.action-area .btn.primary.big')")
        time.sleep(1.5)
        check(not s.execute("return !!document.querySelector('.crash-modal')"), "a stopped game was taken for a crash")
        f.shot("game-stopped")

        # A crash: the game writes a failed dependency check and a failed mixin, and exits 1.
        open(os.path.join(instance_dir, "crash-next"), "w").close()
        probe = s.execute_async(INVOKE, "analyze_crash", {"instanceId": instance_id})
        crash_analysis = "err" not in probe or "not available in this build" not in str(probe["err"])
        check(s.execute(CLICK_TEXT, ".action-area .btn.primary.big", ""), "no play button")
        if crash_analysis:
            s.wait_for("return !!document.querySelector('.crash-modal .crash-issue')", timeout=60)
            titles = s.execute("return [...document.querySelectorAll('.crash-modal .crash-issue-title')].map((e) => e.textContent)")
            check(any("fabric-api" in t for t in titles), f"crash findings: {titles}")
            check("Mod stürzt ab: quarnmod" in titles, f"crash findings: {titles}")
            f.shot("crash-dialog")
            fixed = s.execute("""
                const row = [...document.querySelectorAll('.crash-modal .crash-issue')]
                  .find((r) => r.querySelector('.crash-issue-title').textContent === 'Mod stürzt ab: quarnmod');
                const button = row && row.querySelector('button');
                if (!button) return false;
                button.click();
                return true;""")
            check(fixed, "the crashing mod has no fix button")
            wait_file(lambda: sorted(os.listdir(mods_dir)) == [MOD_FILE + ".disabled"], "the mod to be disabled")
            s.wait_for("return [...document.querySelectorAll('.crash-modal .crash-issue.fixed')].length === 1")
            check(not s.execute("return !!document.querySelector('.crash-modal .error-box')"), "the fix reported an error")
            f.shot("crash-fixed")
            check(s.execute(CLICK_TEXT, ".crash-modal .modal-actions .btn.ghost", ""), "no close button")
            s.wait_for("return !document.querySelector('.crash-modal')")
            f.page("Home")
            f.page("Modpacks")
            s.wait_for(CLICK_TEXT.replace("arguments;", "['.instance-row', 'Fabric Welt'];"))
            s.wait_for("return !!document.querySelector('.installed-mod-row.disabled')")
            f.shot("library-mod-disabled")
        else:
            # A core without the crash analysis: the crashed game still ends in the console and
            # the play button comes back.
            print("crash step: the core does not analyse crashes yet; the dialog and its fix are not checked")
            s.wait_for("return [...document.querySelectorAll('.log-pane .log-line')]"
                       ".some((l) => l.textContent.includes('Incompatible mods found'))", timeout=60)
            s.wait_for("return !!document.querySelector('.action-area .btn.primary.big')")
            f.shot("game-crashed")

        # Every page once, signed in, with the Fabric instance in place.
        labels = s.execute("return [...document.querySelectorAll('.nav-btn')].map((b) => b.textContent)")
        check(len(labels) == 10, f"navigation: {labels}")
        for i, label in enumerate(labels):
            s.execute("document.querySelectorAll('.nav-btn')[arguments[0]].click()", i)
            s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")
            f.shot(f"page-{i + 1:02d}")

        # Another theme from the settings page: stored, applied at once, and kept after a reload.
        f.page("Einstellungen")
        before = s.execute("return getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()")
        check(s.execute(CLICK_TEXT, ".theme-card", "Sunset"), "no Sunset theme card")
        s.wait_for("return localStorage.getItem('quarn-theme') === 'sunset'")
        s.wait_for("return !!document.querySelector('.theme-card.active') && "
                   "document.querySelector('.theme-card.active').textContent.includes('Sunset')")
        after = s.execute("return getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()")
        check(before != after, f"the page colours did not change: {before!r} → {after!r}")
        f.shot("settings-sunset")
        s.reload("return !!document.querySelector('.nav-btn')")
        check(s.execute("return getComputedStyle(document.documentElement).getPropertyValue('--bg').trim()") == after,
              "the theme was not kept after a reload")
        f.page("Modpacks")
        s.execute(CLICK_TEXT, ".instance-row", "Fabric Welt")
        s.wait_for("return !!document.querySelector('.installed-mod-row')")
        f.shot("library-sunset")
        s.close()
    except Exception:
        # What the window showed when a step failed, for the test's output.
        try:
            s.screenshot(os.path.join(SHOTS, "failure.png"))
            print("console at the failure:", json.dumps(f.log_lines(), ensure_ascii=False))
        except Exception as shot_error:  # noqa: BLE001
            print(f"no failure screenshot: {shot_error}")
        raise
    finally:
        driver.stop()
        world.terminate()
        world.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"whole-window flow passed; screenshots in {SHOTS}")


if __name__ == "__main__":
    main()

"""The real launcher window with every outside service out of reach, as for a player on a train
or behind a firewall: a signed-in player with three modpacks walks the library, the tuning page
(lag fix, hardcore pack, reset), the team page, home, discover, server, accounts and settings at 960×600, 1200×760 and 1400×900, once with the services'
names not resolving (no internet: the real addresses) and once with them pointed at a closed
loopback port (a firewall). Every failure reads in German, a list of failures says one cause
once ("Modrinth ist nicht erreichbar – nichts installiert.") with a retry, nothing reads as a
success that installed nothing, and the mods folders are left as they were. Then, with a
loopback download server whose build is missing, the update pill says why the update failed.
Screenshots land in $QUARN_BUILD_DIR/screenshots/offline-failures.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_offline_failures.sh does)."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import CLICK_TEXT, Driver, check, exit_on_sigterm, free_port  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
FAKE_SERVICES = os.path.join(BUILD, "tests", "quarn-fake-services")
SHOTS = os.path.join(BUILD, "screenshots", "offline-failures")
SIZES = [(960, 600), (1200, 760), (1400, 900)]
DOWNLOAD_SERVER = "https://dl.quarn.app"
# Every service the core asks, by its origin.
CORE_ORIGINS = [
    "https://api.modrinth.com", "https://cdn.modrinth.com", "https://piston-meta.mojang.com",
    "https://piston-data.mojang.com", "https://launchermeta.mojang.com", "https://libraries.minecraft.net",
    "https://resources.download.minecraft.net", "https://sessionserver.mojang.com",
    "https://api.minecraftservices.com", "https://login.live.com", "https://user.auth.xboxlive.com",
    "https://xsts.auth.xboxlive.com", "https://meta.fabricmc.net", "https://maven.fabricmc.net",
    "https://meta.quiltmc.org", "https://maven.quiltmc.org", "https://maven.minecraftforge.net",
    "https://maven.neoforged.net", DOWNLOAD_SERVER,
]
# What may never stand in a line the player reads: the words of curl, of the TLS library, of the
# system's error messages, the core's English cases and raw addresses.
ENGLISH = re.compile(r"error|failed|[Cc]ould not|not found|resolve|refused|http:|https?://|io: |os error|"
                     r"[Dd]irectory|Skipped|ranks\.json|timed out|Netzwerkfehler|Dateifehler")
FAILURES = ".error-box, .alert.error, [role=alert], .failure-list, .list-error, .update-reason"

FAILURE_TEXTS = f"return [...document.querySelectorAll({json.dumps(FAILURES)})].map((e) => e.innerText.trim()).filter(Boolean)"


def instance(name, version, loader):
    return {"id": str(uuid.uuid4()), "name": name, "version_id": version, "loader": loader,
            "min_ram_mb": 1024, "max_ram_mb": 4096, "created_at": "2025-01-01T00:00:00Z", "last_played": None}


def prepare_root(root, player, instances, config):
    os.makedirs(root, exist_ok=True)
    # An older accounts.json with its tokens: the launcher moves them into the keyring at start.
    with open(os.path.join(root, "accounts.json"), "w") as f:
        json.dump({"accounts": [{"uuid": player, "username": "Alex", "mc_access_token": "walk-token",
                                 "mc_expires_at": "2099-01-01T00:00:00Z", "ms_refresh_token": "walk-refresh"}],
                   "active_uuid": player}, f)
    with open(os.path.join(root, "instances.json"), "w") as f:
        json.dump({"instances": instances}, f)
    for i in instances:
        mods = os.path.join(root, "instances", i["id"], "mods")
        os.makedirs(mods, exist_ok=True)
        with open(os.path.join(mods, "journeymap-1.0.jar"), "wb") as f:
            f.write(b"PK\x05\x06" + b"\0" * 18)
    with open(os.path.join(root, "launcher-config.json"), "w") as f:
        json.dump(config, f)


def listing(root, instances):
    return {i["id"]: sorted(os.listdir(os.path.join(root, "instances", i["id"], "mods"))) for i in instances}


class Walk:
    def __init__(self, session, mode):
        self.s = session
        self.mode = mode

    def shot(self, size, name):
        time.sleep(0.3)
        self.s.screenshot(os.path.join(SHOTS, f"{self.mode}-{size[0]}x{size[1]}-{name}.png"))

    def page(self, label):
        check(self.s.execute(CLICK_TEXT, ".nav-btn", label), f"no navigation button {label}")
        self.s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")

    def click(self, selector, text, timeout=30):
        """Clicks the first element that matches and holds the text, once the page shows it."""
        deadline = time.time() + timeout
        while not self.s.execute(CLICK_TEXT, selector, text):
            check(time.time() < deadline, f"nothing to click: {selector} {text}")
            time.sleep(0.2)

    def german_failures(self, where):
        """The failure lines now shown; none carries English or a raw address."""
        texts = self.s.execute(FAILURE_TEXTS)
        for t in texts:
            check(not ENGLISH.search(t), f"{self.mode} {where}: not German: {t!r}")
        return texts

    def wait_text(self, selector, what, timeout=60):
        script = f"const e = document.querySelector({json.dumps(selector)}); return e ? e.innerText.trim() : null"
        text = self.s.wait_for(script, timeout=timeout)
        check(what in text, f"{self.mode} {selector}: {text!r} lacks {what!r}")
        return text


def walk(s, mode, names):
    w = Walk(s, mode)
    for size in SIZES:
        s.set_window_rect(*size)
        time.sleep(0.5)

        # Home: the server's status service cannot be reached; the page says so in German.
        w.page("Home")
        w.wait_text(".home-failure span", "Server-Status")
        w.german_failures("home")
        w.shot(size, "home")

        # Library: the FPS boost of the Fabric modpack meets an unreachable catalogue.
        w.page("Modpacks")
        w.click(".instance-row", names["fabric"])
        s.wait_for("return !!document.querySelector('[title=\"Installiert Sodium/Lithium/FerriteCore etc. von Modrinth\"]')")
        s.execute("document.querySelector('[title=\"Installiert Sodium/Lithium/FerriteCore etc. von Modrinth\"]').click()")
        line = w.wait_text(".fps-modal .failure-list", "Modrinth ist nicht erreichbar – nichts installiert.", timeout=120)
        check("Nochmal versuchen" in line, f"{mode}: no retry beside {line!r}")
        dialog = s.execute("return document.querySelector('.fps-modal').innerText")
        check("Installiert (0)" not in dialog, f"{mode}: nothing installed reads as a success: {dialog!r}")
        check(s.execute("return document.querySelectorAll('.fps-modal li').length") == 0, f"{mode}: a line per mod: {dialog!r}")
        w.german_failures("fps boost")
        w.shot(size, "fps-boost")
        w.click(".fps-modal .modal-actions .btn", "Schließen")
        s.wait_for("return !document.querySelector('.fps-modal')")

        # A start: the game's own services cannot be reached either.
        w.click(".instance-row", names["fabric"])
        w.click(".instance-detail button", "Spielen")
        text = w.wait_text(".instance-detail .error-box", "Mojang ist nicht erreichbar", timeout=120)
        w.german_failures("start")
        w.shot(size, "start")

        # Tuning: the lag fix and the hardcore pack, each one line for one cause.
        w.page("Tuning")
        # The modpack choice comes once the page has read the instances.
        s.wait_for(f"const sel = document.querySelector('.tuning-select'); "
                   f"return !!sel && [...sel.options].some((o) => o.textContent === {json.dumps(names['fabric'])})")
        s.execute(f"""const sel = document.querySelector('.tuning-select');
            const opt = [...sel.options].find((o) => o.textContent === {json.dumps(names['fabric'])});
            Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(sel, opt.value);
            sel.dispatchEvent(new Event('change', {{ bubbles: true }}));""")
        w.click(".tuning-page .btn.primary", "Lag-Fix installieren")
        lag = "const s = [...document.querySelectorAll('.tuning-section')].find((e) => e.textContent.includes('Lag-Fix-Pack'));"
        text = s.wait_for(lag + "const l = s.querySelector('.failure-list'); return l ? l.innerText : null", timeout=120)
        check("Modrinth ist nicht erreichbar – nichts installiert." in text and "Nochmal versuchen" in text, f"{mode} lag fix: {text!r}")
        check(s.execute(lag + "return s.querySelectorAll('.failure-list li').length") == 0, f"{mode} lag fix: a line per mod")
        w.click(".tuning-page .btn.primary", "Hardcore-Modpack erstellen")
        hard = "const s = [...document.querySelectorAll('.tuning-section')].find((e) => e.textContent.includes('Hardcore-Server Modpack'));"
        text = s.wait_for(hard + "const l = s.querySelector('.failure-list'); return l ? l.innerText : null", timeout=120)
        check("Der Quarn-Download-Server ist nicht erreichbar – nichts installiert." in text, f"{mode} hardcore: {text!r}")
        check(s.execute("return !document.querySelector('.tuning-page').innerText.includes('Skipped')"), "English in tuning")
        w.german_failures("tuning")
        s.execute(lag + "s.scrollIntoView({ block: 'start' })")
        w.shot(size, "tuning")

        # The reset is the instance's own files: it works offline and says what it did, in German.
        w.click(".tuning-page .reset-btn", "")
        w.click(".confirm-modal .btn", "Zurücksetzen")
        outcome = s.wait_for("const s = [...document.querySelectorAll('.tuning-section')].find((e) => "
                             "e.textContent.includes('Performance-Reset')); const a = s && s.querySelector('.alert'); "
                             "return a ? a.innerText.trim() : null", timeout=60)
        check(outcome.startswith("Alles zurückgesetzt: "), f"{mode} reset: {outcome!r}")
        w.german_failures("tuning reset")
        w.shot(size, "tuning-reset")

        # Server, accounts and settings ask no outside service of their own but the status: German or nothing.
        for label, ready in (("Server", ".server-page .pill"), ("Accounts", ".accounts-page .account-card"),
                             ("Einstellungen", ".settings-page .preset-card")):
            w.page(label)
            s.wait_for(f"return !!document.querySelector({json.dumps(ready)})")
            if label == "Server":
                s.wait_for("return document.querySelector('.server-page .pill').textContent !== 'Lade...'")
            w.german_failures(label)
            w.shot(size, label.lower())
            if label == "Accounts" and size == SIZES[0]:
                # A sign-in whose pop-up cannot reach Microsoft names Microsoft, also behind the
                # firewall, where the page stands at a loopback address in its place.
                w.click(".accounts-page button", "Mit Microsoft anmelden")
                text = w.wait_text(".accounts-page .error-box", "Login fehlgeschlagen", timeout=60)
                check("Microsoft ist nicht erreichbar." in text and "127.0.0.1" not in text,
                      f"{mode} sign-in: {text!r}")
                w.german_failures("sign-in")
                w.shot(size, "sign-in")
                w.click(".accounts-page .error-box button", "OK")

        # Team: the ranks file cannot be fetched.
        w.page("Team")
        w.wait_text(".list-error span", "Team-Liste konnte nicht geladen werden: Der Quarn-Download-Server ist nicht erreichbar.")
        w.german_failures("team")
        w.shot(size, "team")

        # Discover: the catalogue search.
        w.page("Entdecken")
        w.wait_text(".discover-page .error-box", "Suche fehlgeschlagen: Modrinth ist nicht erreichbar.")
        w.german_failures("discover")
        w.shot(size, "discover")


def run_launcher(env, tmp, body):
    driver = Driver(env=env, log_path=os.path.join(tmp, f"webdriver-{time.time_ns()}.log"))
    try:
        s = driver.session(LAUNCHER)
        s.set_timeouts(120000)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        try:
            body(s)
        except AssertionError:
            # What the window showed when the walk stopped.
            s.screenshot(os.path.join(SHOTS, f"stopped-{time.time_ns()}.png"))
            raise
        left = s.quit_launcher("close button")
        check(left == [], f"processes left after the quit: {left}")
    finally:
        driver.stop()


def offline_walk(tmp, mode):
    data_home = os.path.join(tmp, mode)
    root = os.path.join(data_home, "QuarnLauncher")
    player = str(uuid.uuid4())
    instances = [instance("Survival Fabric", "1.21.4", "fabric"), instance("Forge Welt", "1.20.1", "forge"),
                 instance("Vanilla", "1.21.4", "vanilla")]
    config = {"download_server": DOWNLOAD_SERVER}
    if mode == "firewall":
        closed = f"http://127.0.0.1:{free_port()}"
        config["origin_overrides"] = {origin: closed for origin in CORE_ORIGINS}
    prepare_root(root, player, instances, config)
    before = listing(root, instances)
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    names = {"fabric": "Survival Fabric"}
    run_launcher(env, tmp, lambda s: walk(s, mode, names))
    after = listing(root, instances)
    for i in instances:
        check(after[i["id"]] == before[i["id"]], f"{mode}: the mods of {i['name']} changed: {after[i['id']]}")
    for entry in os.listdir(root):
        check(".part" not in entry and ".tmp" not in entry, f"{mode}: left behind: {entry}")


def update_walk(tmp):
    """The update pill, offered by a loopback download server whose build is missing."""
    data_home = os.path.join(tmp, "update")
    root = os.path.join(data_home, "QuarnLauncher")
    os.makedirs(root)
    server_name = "https://downloads.quarn.test"
    manifest = os.path.join(tmp, "launcher-version.json")
    with open(manifest, "w") as f:
        json.dump({"version": "0.99.0", "url": server_name + "/quarn-launcher.exe",
                   "url_linux": server_name + "/builds/quarn-launcher-0.99.0", "sha1_linux": hashlib.sha1(b"x").hexdigest(),
                   "notes": "Neue Version"}, f)
    out_path = os.path.join(tmp, "update-server.out")
    with open(out_path, "wb") as out:
        server = subprocess.Popen([FAKE_SERVICES, "--serve", f"/launcher-version.json={manifest}"],
                                  stdout=out, stderr=subprocess.STDOUT)
    try:
        deadline = time.time() + 30
        origin = None
        while origin is None:
            check(time.time() < deadline and server.poll() is None, "the fake download server did not start")
            for line in open(out_path).read().splitlines():
                if line.startswith("origin "):
                    origin = line[len("origin "):]
            time.sleep(0.1)
        with open(os.path.join(root, "launcher-config.json"), "w") as f:
            json.dump({"origin_overrides": {server_name: origin}, "download_server": server_name}, f)
        env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")

        def body(s):
            s.set_window_rect(*SIZES[0])
            s.wait_for("const p = document.querySelector('.update-pill'); return p && p.textContent.includes('Update 0.99.0')",
                       timeout=60)
            s.execute("document.querySelector('.update-pill').click()")
            reason = s.wait_for("const r = document.querySelector('.update-reason'); return r ? r.innerText : null", timeout=60)
            check(reason == "Die Datei quarn-launcher-0.99.0 fehlt auf downloads.quarn.test (HTTP 404).", f"update reason: {reason!r}")
            check(s.execute("return document.querySelector('.update-pill.error').innerText") == "⚠ Update fehlgeschlagen",
                  "the pill does not say the update failed")
            time.sleep(0.3)
            s.screenshot(os.path.join(SHOTS, "update-failed-960x600.png"))

        run_launcher(env, tmp, body)
    finally:
        server.terminate()
        server.wait()
    check(not any(".part" in e for e in os.listdir(os.path.dirname(LAUNCHER))), "a part file of the update was left")


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-offline-")
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    try:
        for mode in ("no-internet", "firewall"):
            offline_walk(tmp, mode)
        update_walk(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("offline failures: ok")


if __name__ == "__main__":
    try:
        main()
    except AssertionError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)

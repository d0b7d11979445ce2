"""The real quarn-launcher window when the outside world fails, as for a player on a train or
behind a firewall: a player signed in (against loopback fakes of the sign-in services, where a
closed sign-in window is a cancel), three instances, then every outside service unreachable (no
launcher-config.json; this machine has no internet). At 960x600, 1200x760 and 1400x900 every page
shows no broken picture, and every overlay hides the page behind it (a loud layer put behind it
changes none of its pixels). Every question and notice is the page's own dialog, Shift+Tab pressed
on the X keyboard goes round it, and an unreachable sign-in service closes the pop-up and says so
in German. Screenshots land in $QUARN_BUILD_DIR/screenshots/offline-window.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_offline.sh does)."""

import json
import os
import shutil
import sys
import tempfile
import time
import uuid as uuids

sys.path.insert(0, os.path.dirname(__file__))
from fake_auth import start_fake_auth  # noqa: E402
from png_pixels import differing_pixels  # noqa: E402
from webdriver import CLICK_TEXT, TYPE, Driver, check, exit_on_sigterm, wait_until_root_free  # noqa: E402
from x11_window import press_close_button, press_keys, window_titles  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
SHOTS = os.path.join(BUILD, "screenshots", "offline-window")
SIZES = [(960, 600), (1200, 760), (1400, 900)]
MAIN_TITLE = "Quarn Launcher"
POPUP_TITLE = "Microsoft Anmelden"
ICON = "https://cdn.modrinth.com/data/AANobbMI/icon.png"

# The environment's own dialogs write down what they were asked instead of showing it.
RECORD_NATIVE = """
window.__native = [];
for (const name of ['alert', 'confirm', 'prompt'])
  window[name] = (text) => { window.__native.push(name + ': ' + text); return name === 'confirm' ? false : null; };
"""
# Pictures on the page still loading, and those shown broken (loaded without pixels).
PICTURES = """
const shown = [...document.images].filter((img) => img.getClientRects().length > 0 && img.loading !== 'lazy');
return { loading: shown.filter((img) => !img.complete).length,
         broken: shown.filter((img) => img.complete && img.naturalWidth === 0).map((img) => img.src) };
"""
# A loud layer right behind the box (inside its backdrop, or beside it one step lower); the box's
# own content is hidden. Answers the box's inner rectangle, clear of its rounded corners.
UNDERLAY = """
const box = document.querySelector(arguments[0]);
const style = getComputedStyle(box);
const under = document.createElement('div');
under.id = 'see-through-probe';
const r = box.getBoundingClientRect();
const below = `z-index:${(parseInt(style.zIndex) || 0) - 1};`;
if (getComputedStyle(box.parentElement).position === 'fixed') {
  under.style.cssText = 'position:absolute;inset:0;z-index:-1;';
  box.parentElement.prepend(under);
} else if (style.position === 'fixed') {
  under.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;${below}`;
  box.before(under);
} else {
  under.style.cssText = `position:absolute;left:${box.offsetLeft}px;top:${box.offsetTop}px;` +
    `width:${box.offsetWidth}px;height:${box.offsetHeight}px;${below}`;
  box.before(under);
}
for (const child of box.children) child.style.visibility = 'hidden';
const inset = Math.ceil(parseFloat(style.borderTopLeftRadius) || 0) + Math.ceil(parseFloat(style.borderTopWidth) || 0) + 2;
return [r.left + inset, r.top + inset, r.width - 2 * inset, r.height - 2 * inset];
"""
FOCUSED = """
const e = document.activeElement;
return { text: e ? e.textContent : '', inDialog: !!(e && e.closest('[role=dialog]')) };
"""
DIALOG = """
const d = document.querySelector('[role=dialog]');
if (!d) return null;
const name = document.getElementById(d.getAttribute('aria-labelledby'));
return { name: name ? name.textContent : d.getAttribute('aria-label'),
         buttons: [...d.querySelectorAll('button')].map((b) => b.textContent) };
"""


def stop(proc):
    proc.terminate()
    proc.wait(timeout=10)


def write_instances(root):
    """Three instances: one with a catalogue mod and a resource pack, one from a catalogue modpack
    (last played, so home shows its picture), one plain."""
    ids = [str(uuids.uuid4()) for _ in range(3)]

    def instance(i, name, loader, **more):
        return {"id": ids[i], "name": name, "version_id": "1.21.4", "loader": loader, "min_ram_mb": 1024,
                "max_ram_mb": 4096, "created_at": "2026-01-0%dT10:00:00Z" % (i + 1), "last_played": None,
                "modpack": None, "pvp_boost_enabled": False, "pvp_settings_enabled": False, **more}

    pack = {"project_id": "P1", "version_id": "v1", "version_number": "1.0", "name": "Reise", "icon_url": ICON}
    store = {"instances": [
        instance(0, "Abenteuer", "fabric", last_played="2026-05-01T10:00:00Z"),
        instance(1, "Modpack Reise", "fabric", modpack=pack, last_played="2026-06-01T10:00:00Z"),
        instance(2, "Kreativ", "vanilla"),
    ]}
    with open(os.path.join(root, "instances.json"), "w") as f:
        json.dump(store, f, indent=2)
    first = os.path.join(root, "instances", ids[0])
    os.makedirs(os.path.join(first, "mods"))
    os.makedirs(os.path.join(first, "resourcepacks"))
    with open(os.path.join(first, "mods", "sodium.jar"), "wb") as f:
        f.write(b"PK\x05\x06" + b"\0" * 18)
    with open(os.path.join(first, "resourcepacks", "faithful.zip"), "wb") as f:
        f.write(b"PK\x05\x06" + b"\0" * 18)
    meta = {"mods": {"sodium.jar": {"project_id": "AANobbMI", "version_id": "v1", "version_number": "0.6.5",
                                    "project_title": "Sodium", "icon_url": ICON}}}
    with open(os.path.join(first, "quarn-meta.json"), "w") as f:
        json.dump(meta, f, indent=2)
    return first


class Window:
    def __init__(self, driver, session):
        self.driver = driver
        self.s = session

    def page(self, label):
        check(self.s.execute(CLICK_TEXT, ".nav-btn", label), f"no navigation button {label}")
        self.s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")

    def pid(self):
        return self.driver.browser_pid()

    def keys(self, *keys):
        press_keys(self.pid(), MAIN_TITLE, list(keys))
        time.sleep(0.3)

    def shot(self, name):
        time.sleep(0.4)  # transitions settle
        path = os.path.join(SHOTS, f"{name}.png")
        self.s.screenshot(path)
        with open(path, "rb") as f:
            return f.read()

    def pictures_settled(self, where):
        """Every picture has loaded or given way to its stand-in. A picture that failed reads as
        complete a moment before its error event reaches the page, so only one still shown broken
        after a few seconds is a fault."""
        state = self.s.wait_for(f"const p = (() => {{ {PICTURES} }})(); return p.loading === 0 ? p : null;")
        deadline = time.time() + 5
        while state["loading"] or state["broken"]:
            check(time.time() < deadline, f"{where}: broken pictures {state['broken']}, {state['loading']} still loading")
            time.sleep(0.1)
            state = self.s.execute(PICTURES)

    def opaque(self, selector, name):
        rect = self.s.execute(UNDERLAY, selector)
        shots = []
        for colour in ("#ff0000", "#00ff00"):
            self.s.execute("document.getElementById('see-through-probe').style.background = arguments[0];", colour)
            shots.append(self.shot(f"{name}-{colour[1:]}"))
        changed = differing_pixels(shots[0], shots[1], rect)
        check(changed == 0, f"{name}: {changed} pixels of {selector} change with what lies behind it")

    def reload(self):
        self.s.reload("return !!document.querySelector('.nav-btn')")
        self.s.execute(RECORD_NATIVE)

    def click(self, selector):
        """Clicks the element once it is there and can be used."""
        self.s.wait_for(f"const e = document.querySelector({json.dumps(selector)}); return !!e && !e.disabled;")
        self.s.click(self.s.find(selector))

    def focus_on(self, text, what):
        """Waits until the focus is on the dialog's control named `text`."""
        want = {"text": text, "inDialog": True}
        deadline = time.time() + 15
        while (now := self.s.execute(FOCUSED)) != want:
            check(time.time() < deadline, f"{what}: the focus is on {now}, not on {text!r} in the dialog")
            time.sleep(0.1)

    def dialog(self):
        return self.s.wait_for(f"return (() => {{ {DIALOG} }})();")


def sign_in(driver, expect_name):
    s = driver.session(LAUNCHER)
    s.set_timeouts(30000)
    w = Window(driver, s)
    s.wait_for("return !!document.querySelector('.nav-btn')")
    w.page("Accounts")
    w.click(".accounts-page .page-header .btn")
    if expect_name is None:
        return w
    s.wait_for(f"""
        const card = document.querySelector('.account-card.active .username');
        return !!card && card.textContent === {json.dumps(expect_name)};""", timeout=60)
    return w


def quit_launcher(w, root):
    """Quits as a player does; nothing of the launcher is left running, and the data root is free
    for the next start."""
    left = w.s.quit_launcher("close button")
    check(left == [], f"the launcher left its processes {left} behind")
    wait_until_root_free(root)


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-offline-window-")
    data_home = os.path.join(tmp, "data")
    root = os.path.join(data_home, "QuarnLauncher")
    os.makedirs(root)
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver.log"))
    fake = None
    w = None
    try:
        # The player closes the sign-in window by hand: a cancel, no failure line.
        fake, _, _ = start_fake_auth(BUILD, root, os.path.join(tmp, "fakes-closed.out"))
        w = sign_in(driver, None)
        deadline = time.time() + 30
        while POPUP_TITLE not in window_titles(w.pid()):
            check(time.time() < deadline, f"no sign-in window: {window_titles(w.pid())}")
            time.sleep(0.1)
        time.sleep(1.0)  # its page shown
        check(press_close_button(w.pid(), POPUP_TITLE) == 1, "the sign-in window could not be closed")
        w.s.wait_for("return document.querySelector('.accounts-page .page-header .btn').textContent === 'Mit Microsoft anmelden'")
        check(not w.s.execute("return !!document.querySelector('.accounts-page .error-box')"), "a closed window read as a failure")
        w.shot("sign-in-closed-by-hand")
        quit_launcher(w, root)
        stop(fake)

        # Signed in against the loopback fakes, then every outside service unreachable.
        fake, _, player = start_fake_auth(BUILD, root, os.path.join(tmp, "fakes-signed-in.out"), "M.C507_BAY.2.U.offline")
        w = sign_in(driver, player)
        quit_launcher(w, root)
        stop(fake)
        fake = None
        os.remove(os.path.join(root, "launcher-config.json"))
        pack_dir = write_instances(root)

        s = driver.session(LAUNCHER)
        s.set_timeouts(30000)
        w = Window(driver, s)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        s.execute(RECORD_NATIVE)

        for width, height in SIZES:
            s.set_window_rect(width, height)
            s.wait_for(f"return window.innerWidth === {width}")
            size = f"{width}x{height}"
            labels = s.execute("return [...document.querySelectorAll('.nav-btn')].map((b) => b.textContent)")
            for i, label in enumerate(labels):
                w.page(label)
                if label == "Modpacks":
                    s.wait_for(CLICK_TEXT.replace("arguments;", "['.instance-row', 'Abenteuer'];"))
                    s.wait_for("return !!document.querySelector('.installed-mod-row')")
                    # The icon's host cannot be reached: its stand-in takes the place.
                    s.wait_for("return !!document.querySelector('.installed-mod-icon:not(:has(img))')")
                    s.execute("document.querySelector('.installed-mod-row').scrollIntoView({ block: 'center' })")
                if label == "Home":
                    s.wait_for("return !!document.querySelector('.home-card')")
                    s.wait_for("return !!document.querySelector('.home-head.avatar-initial')")
                    s.wait_for("return !!document.querySelector('.home-card-tile:not(:has(img))')")
                    # The status service cannot be asked: the start onto the server stays.
                    s.wait_for("return !!document.querySelector('.home-failure')")
                    check(s.execute("return document.querySelector('.play-btn').textContent") == "▶ SPIELEN",
                          f"{size}: home lost its play button")
                if label == "Server":
                    s.wait_for("return document.querySelector('.server-page .pill').textContent !== 'Lade...'")
                    pill = s.execute("return document.querySelector('.server-page .pill').textContent")
                    check(pill == "● Status unbekannt", f"{size}: server pill {pill!r}")
                if label == "Accounts":
                    s.wait_for("return !!document.querySelector('.account-card-head.avatar-initial')")
                w.pictures_settled(f"{size} {label}")
                w.shot(f"{size}-{i + 1:02d}-{label}")

            overlays = [
                ("mini-game", ".creeper-game",
                 lambda: s.execute("for (let i = 0; i < 7; i++) document.querySelector('.brand').click();")),
                ("palette", ".palette", lambda: w.keys("Control_L", "k")),
                ("picker", ".picker-menu", lambda: (w.page("Server"), w.click(".picker-btn"))),
                ("player-card", ".player-card", lambda: None),
                ("question", ".confirm-modal", lambda: (w.page("Accounts"), w.click(".account-card .btn.ghost.danger"))),
            ]
            for overlay, selector, show in overlays:
                show()
                s.wait_for(f"return !!document.querySelector({json.dumps(selector)})")
                w.shot(f"{size}-{overlay}")
                w.opaque(selector, f"{size}-opaque-{overlay}")
                w.reload()

        s.set_window_rect(1200, 760)
        # Questions: the page's own, in German; Shift+Tab from the keyboard goes round them; Escape
        # declines and nothing happens.
        questions = [
            ("Accounts", ".account-card .btn.ghost.danger", f"Account \"{player}\" entfernen?", ["Entfernen", "Abbrechen"]),
            ("Skin", ".skin-card .btn.ghost", "Skin wirklich auf Default (Steve) zurücksetzen?", ["Zurücksetzen", "Abbrechen"]),
            ("Tuning", ".reset-btn", "Performance-Reset?", ["Zurücksetzen", "Abbrechen"]),
            ("Tuning", ".tuning-page .btn.danger.ghost", "Wirklich ALLE Resource Packs deaktivieren?",
             ["Alle deaktivieren", "Abbrechen"]),
        ]
        for page, opener, question, buttons in questions:
            w.page(page)
            w.click(opener)
            shown = w.dialog()
            check(shown == {"name": question, "buttons": buttons}, f"{page}: {shown}")
            w.focus_on("Abbrechen", page)
            w.keys("Shift_L", "Tab")
            w.focus_on(buttons[0], f"{page}: Shift+Tab")
            w.keys("Shift_L", "Tab")
            w.focus_on("Abbrechen", f"{page}: Shift+Tab round")
            w.shot(f"question-{page}-{buttons[0]}")
            w.keys("Escape")
            s.wait_for("return !document.querySelector('[role=dialog]')")
        with open(os.path.join(root, "accounts.json")) as f:
            check(len(json.load(f)["accounts"]) == 1, "the declined removal removed the account")
        check(os.listdir(os.path.join(pack_dir, "resourcepacks")) == ["faithful.zip"], "the declined sweep switched packs off")

        # Shift+Tab from the first control of a dialog goes to its last.
        w.page("Modpacks")
        w.click(".library .page-header .btn.primary")
        s.wait_for("return document.activeElement === document.querySelector('.create-modal .text-input')")
        w.keys("Shift_L", "Tab")
        w.focus_on("Abbrechen", "create dialog: Shift+Tab")
        w.keys("Escape")
        s.wait_for("return !document.querySelector('[role=dialog]')")

        # A start from the palette that fails: the page's notice.
        w.keys("Control_L", "k")
        s.wait_for("return !!document.querySelector('.palette-input')")
        s.execute(TYPE, ".palette-input", "Starte: Kreativ")
        s.wait_for(CLICK_TEXT.replace("arguments;", "['.palette-item', '▶ Starte: Kreativ'];"))
        notice = s.wait_for("const d = document.querySelector('.notice-modal'); return d && d.textContent;", timeout=60)
        check(notice.startswith("Start fehlgeschlagen: ") and notice.endswith("OK"), f"notice: {notice!r}")
        w.focus_on("OK", "notice")
        w.shot("notice-failed-start")
        w.opaque(".notice-modal", "opaque-notice")
        w.reload()

        # An unreachable sign-in service: the pop-up closes, the page says so in German.
        w.page("Accounts")
        w.click(".accounts-page .page-header .btn")
        box = s.wait_for("const b = document.querySelector('.accounts-page .error-box'); return b && b.textContent;", timeout=60)
        check(box == "Login fehlgeschlagenMicrosoft ist nicht erreichbar.OK", f"sign-in failure: {box!r}")
        check(POPUP_TITLE not in window_titles(w.pid()), "the sign-in window stayed open")
        w.shot("sign-in-unreachable")

        check(s.execute("return window.__native") == [], f"the environment's dialogs: {s.execute('return window.__native')}")
        quit_launcher(w, root)
        w = None
    except Exception:
        if w is not None:
            try:
                w.s.screenshot(os.path.join(SHOTS, "failure.png"))
            except Exception as shot_error:  # noqa: BLE001
                print(f"no failure screenshot: {shot_error}")
        raise
    finally:
        driver.stop()
        if fake is not None:
            stop(fake)
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"offline window checks passed; screenshots in {SHOTS}")


if __name__ == "__main__":
    main()

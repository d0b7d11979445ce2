"""What the player sees of failures and of the page's own state in the real launcher window
(WebKitGTK under Xvfb), at the two smallest sizes players use (960×600 and 1200×760), with a
signed-in player, ten modpacks and every outside service unreachable (these machines have no way
out): a failed save or action is named beside its control and is in view; a failed save shows
the stored value again; a pack list that cannot be read shows no other modpack's packs; a new
or copied modpack is selected and its row in view; names, the loader tiles, the search field's
placeholder and the play time keep their whole texts where the window has room. WebKitGTK wraps
and measures text differently from chromium, so these are checked here and not only in the
page's browser tests. Screenshots land in $QUARN_BUILD_DIR/screenshots/page-state.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_page_state.sh does)."""

import contextlib
import json
import os
import shutil
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import CLICK_TEXT, TYPE, Driver, check, exit_on_sigterm  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
SHOTS = os.path.join(BUILD, "screenshots", "page-state")
SIZES = [(960, 600), (1200, 760)]
SETTINGS = {"default_min_ram_mb": 2048, "default_max_ram_mb": 8192, "java_path": None, "gc": "g1",
            "dorvo_flags": False, "fast_start": False}

NAMES = [
    ("Fabric Welt Survival", "fabric"), ("Hardcore Server", "fabric"), ("Create: Above and Beyond", "forge"),
    ("Vanilla 1.21", "vanilla"), ("Better Minecraft [FABRIC]", "fabric"), ("All the Mods 9 - To the Sky", "neoforge"),
    ("Skyblock mit Freunden", "quilt"), ("PvP Training", "fabric"), ("Cobblemon Abenteuer", "fabric"),
    ("Redstone Labor", "vanilla"),
]

# Whether the element is wholly inside the window and inside every scrolling box around it.
IN_VIEW = """
const el = typeof arguments[0] === 'string' ? document.querySelector(arguments[0]) : arguments[0];
if (!el) return 'missing';
const r = el.getBoundingClientRect();
if (r.top < 0 || r.bottom > innerHeight + 0.5) return `outside the window: ${Math.round(r.top)}..${Math.round(r.bottom)} of ${innerHeight}`;
for (let p = el.parentElement; p; p = p.parentElement) {
  const s = getComputedStyle(p);
  if (!/(auto|scroll)/.test(s.overflowY)) continue;
  const b = p.getBoundingClientRect();
  if (r.top < b.top - 0.5 || r.bottom > b.bottom + 0.5) return `outside ${p.className}`;
}
return 'in view';
"""


# The texts (of the elements matching the selector) in which "⏱️" ends a line without its time.
CLOCK_ALONE = """
const alone = [];
for (const el of document.querySelectorAll(arguments[0])) {
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  const tops = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    for (let i = 0; i < n.data.length; i++) {
      if (/\\s|\\uFE0F/.test(n.data[i])) continue;
      const r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      const box = r.getBoundingClientRect();
      if (box.width > 0) tops.push([n.data[i], Math.round(box.top)]);
    }
  }
  const clock = tops.findIndex(([c]) => c === '\u23F1');
  if (clock >= 0 && !(tops[clock + 1] && tops[clock + 1][1] === tops[clock][1])) alone.push(el.textContent);
}
return alone;
"""


def seed(root):
    """Ten modpacks, the second one's pack folder unreadable (a file where the folder belongs),
    a signed-in player (its tokens move into the keyring at start) and settings with the
    "Normal" memory preset."""
    instances = []
    for n, (name, loader) in enumerate(NAMES):
        iid = str(uuid.uuid4())
        instances.append({"id": iid, "name": name, "version_id": "1.21.4", "loader": loader, "min_ram_mb": 1024,
                          "max_ram_mb": 4096, "created_at": "2026-01-01T00:00:00Z",
                          "last_played": "2026-02-01T00:00:00Z" if n < 3 else None, "modpack": None,
                          "pvp_boost_enabled": False, "pvp_settings_enabled": False})
        folder = os.path.join(root, "instances", iid)
        os.makedirs(folder)
        if n == 1:
            open(os.path.join(folder, "resourcepacks"), "w").close()
        else:
            os.makedirs(os.path.join(folder, "resourcepacks"))
            for pack in ("Faithful 32x.zip", "Fresh Animations.zip", "Stay True.zip"):
                with open(os.path.join(folder, "resourcepacks", pack), "wb") as f:
                    f.write(b"PK\x05\x06" + bytes(18))
    with open(os.path.join(root, "instances.json"), "w") as f:
        json.dump({"instances": instances}, f)
    player = "069a79f4-44e9-4726-a5be-fca90e38aaf5"
    with open(os.path.join(root, "accounts.json"), "w") as f:
        json.dump({"accounts": [{"uuid": player, "username": "Steve", "mc_access_token": "token",
                                 "mc_expires_at": "2030-01-01T00:00:00Z", "ms_refresh_token": "refresh"}],
                   "active_uuid": player}, f)
    with open(os.path.join(root, "settings.json"), "w") as f:
        json.dump(SETTINGS, f)
    return [i["id"] for i in instances]


@contextlib.contextmanager
def settings_unwritable(root):
    """settings.json cannot be replaced while a folder stands at its name; afterwards the file is
    back as it was (a failed save changes nothing)."""
    path = os.path.join(root, "settings.json")
    os.remove(path)
    os.mkdir(path)
    try:
        yield
    finally:
        os.rmdir(path)
        with open(path, "w") as f:
            json.dump(SETTINGS, f)


class Window:
    def __init__(self, session):
        self.s = session
        self.size = None

    def resize(self, width, height):
        self.s.set_window_rect(width, height)
        self.s.wait_for(f"return innerWidth === {width} && innerHeight === {height}")
        self.size = f"{width}x{height}"

    def shot(self, name):
        time.sleep(0.4)  # transitions settle
        self.s.screenshot(os.path.join(SHOTS, f"{self.size}-{name}.png"))

    def page(self, label):
        check(self.s.execute(CLICK_TEXT, ".nav-btn", label), f"no navigation button {label}")
        self.s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")
        # The page's entry animation ends before anything is measured.
        self.s.execute("document.getAnimations().forEach((a) => a.finish())")

    def click(self, selector, text):
        check(self.s.execute(CLICK_TEXT, selector, text), f"nothing to click: {selector} {text!r}")

    def in_view(self, target, what):
        # A page scrolls a line into view as it draws it; a moment may pass before the window shows it.
        deadline = time.time() + 5
        while (where := self.s.execute(IN_VIEW, target)) != "in view" and time.time() < deadline:
            time.sleep(0.1)
        check(where == "in view", f"{self.size}: {what} is {where}")

    def text(self, selector):
        return self.s.execute("const e = document.querySelector(arguments[0]); return e && e.textContent", selector)


def layout(w):
    """Texts that stay whole where the window has room."""
    s = w.s
    w.page("Modpacks")
    s.wait_for("return document.querySelectorAll('.instance-row').length >= 10")
    w.click(".instance-row", "Fabric Welt Survival")
    cut = s.execute("""
        return [...document.querySelectorAll('.instance-row-name')]
          .filter((e) => e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1)
          .map((e) => e.textContent);""")
    check(cut == [], f"{w.size}: names cut in the list: {cut}")
    check(s.execute(CLOCK_ALONE, ".detail-title .hint") == [], f"{w.size}: the clock of the play time stands alone")
    if not s.execute("return !!document.querySelector('.loader-picker')"):
        w.click(".advanced-toggle", "Erweitert")
    s.execute("document.querySelector('.loader-picker').scrollIntoView({ block: 'center' })")
    tops = s.execute("return [...document.querySelectorAll('.loader-picker .loader-tab')]"
                     ".map((t) => Math.round(t.getBoundingClientRect().top))")
    if w.size == "1200x760":
        check(len(set(tops)) == 1, f"{w.size}: the loader tiles stand on {len(set(tops))} rows")
    spill = s.execute("return [...document.querySelectorAll('.loader-picker .loader-tab')]"
                      ".filter((t) => t.scrollWidth > t.clientWidth).map((t) => t.textContent)")
    check(spill == [], f"{w.size}: loader tiles whose texts spill: {spill}")
    w.shot("library-loader")

    w.page("Entdecken")
    s.set_timeouts(60000)
    short = s.execute_async("""
        const done = arguments[arguments.length - 1];
        const out = [];
        for (const tab of document.querySelectorAll('.discover-tabs .tab')) {
          tab.click();
          await new Promise((r) => setTimeout(r, 200));
          const field = document.querySelector('.discover-page .search-input');
          const style = getComputedStyle(field);
          const pen = document.createElement('canvas').getContext('2d');
          pen.font = style.font;
          const room = field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
          if (pen.measureText(field.placeholder).width > room) out.push(field.placeholder);
        }
        document.querySelector('.discover-tabs .tab').click();
        done(out);""")
    check(short == [], f"{w.size}: search placeholders cut: {short}")
    w.shot("discover")

    w.page("Home")
    s.wait_for("return document.querySelectorAll('.home-card-meta').length > 0")
    alone = s.execute(CLOCK_ALONE, ".home-card-meta")
    check(alone == [], f"{w.size}: the clock stands alone in {alone}")
    w.shot("home")

    # The skin page's header stands where every other page's does.
    heads = {}
    for label in ("Skin", "Statistik"):
        w.page(label)
        s.wait_for("return !!document.querySelector('.content > .page > .page-header')")
        heads[label] = s.execute("""
            const h = document.querySelector('.content > .page > .page-header');
            if (!h) return null;
            const t = h.querySelector('h1').getBoundingClientRect();
            const hint = h.querySelector('.hint');
            return [Math.round(t.left), Math.round(t.top), getComputedStyle(h.querySelector('h1')).fontSize,
                    hint ? getComputedStyle(hint).color : null];""")
    check(heads["Skin"] is not None and heads["Skin"] == heads["Statistik"], f"{w.size}: headers {heads}")
    w.page("Skin")
    w.shot("skin")


def settings_failures(w, root):
    """Saves that fail (settings.json cannot be replaced while a folder stands at its name)."""
    s = w.s
    w.page("Einstellungen")
    s.wait_for("return !!document.querySelector('.preset-card.active')")
    with settings_unwritable(root):
        check(w.text(".preset-card.active .preset-label") == "Normal", "the stored preset is not shown")
        w.click(".preset-card", "Viel")
        s.wait_for("return !!document.querySelector('.card .preset-row ~ .alert.error')")
        check(w.text(".preset-card.active .preset-label") == "Normal",
              f"{w.size}: after the failed save the preset shows {w.text('.preset-card.active .preset-label')}")
        w.in_view(".preset-row ~ .alert.error", "the preset's failure")
        w.shot("settings-preset-failed")

        w.click(".advanced-toggle", "Erweitert")
        java = "document.querySelector('.card input.text-input')"
        check(s.execute(f"return {java}.placeholder") == "z.B. /usr/lib/jvm/java-21-openjdk-amd64/bin/java",
              f"{w.size}: Java placeholder {s.execute(f'return {java}.placeholder')!r}")
        s.execute(f"{java}.scrollIntoView({{ block: 'end' }})")
        s.execute(TYPE, ".card input.text-input", "/opt/jdk-21/bin/java")
        s.wait_for("return !!document.querySelector('.card .field + .alert.error')")
        line = s.execute("return document.querySelector('.card .field + .alert.error')")
        w.in_view(line, "the Java path's failure")
        check(s.execute(f"return {java}.value") == "/opt/jdk-21/bin/java", "the typed path was lost")
        w.shot("settings-java-failed")


def tuning_failures(w, root):
    s = w.s
    w.page("Tuning")
    s.wait_for("return !!document.querySelector('.pack-row')")
    with settings_unwritable(root):
        w.click(".tuning-section .btn.primary", "Schnellstart AN")
        s.wait_for("return !!document.querySelector('.switch-error')")
        pill = s.execute("return [...document.querySelectorAll('.status-row .pill')].map((p) => p.textContent)")
        check(pill[1] == "AUS (Normal-Modus)", f"{w.size}: fast start after a failed save: {pill}")
        w.in_view(".switch-error", "the fast start's failure")
    # The second modpack's packs cannot be read: the first one's three are not shown for it.
    s.execute("""
        const select = document.querySelector('.tuning-select');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, select.options[1].value);
        select.dispatchEvent(new Event('change', { bubbles: true }));""")
    s.wait_for("return !!document.querySelector('.tuning-section .list-error')")
    packs = s.execute("""
        const section = document.querySelector('.tuning-section:has(.list-error)');
        return [section.querySelectorAll('.pack-row').length, section.querySelector('p').textContent];""")
    check(packs == [0, "Jeder aktive Pack kostet VRAM und Lade-Zeit."], f"{w.size}: packs after a failed list: {packs}")
    # Back to a Fabric modpack: the PvP boost and the lag fix report below the fold of a small window.
    s.execute("""
        const select = document.querySelector('.tuning-select');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, select.options[0].value);
        select.dispatchEvent(new Event('change', { bubbles: true }));""")
    s.execute("document.querySelector('.content').scrollTop = 0")
    # On or off, whichever the modpack offers.
    s.execute("[...document.querySelectorAll('.tuning-section:nth-of-type(3) .button-row .btn')].find((b) => !b.disabled).click()")
    s.wait_for("return !!document.querySelector('.tuning-section:nth-of-type(3) .alert')", timeout=60)
    w.in_view(".tuning-section:nth-of-type(3) .alert", "the PvP boost's outcome")
    s.execute("document.querySelector('.content').scrollTop = 0")
    w.click(".tuning-section .btn.primary", "Lag-Fix installieren")
    s.wait_for("return !!document.querySelector('.tuning-section:nth-of-type(5) .notice-column .alert')", timeout=120)
    w.in_view(".tuning-section:nth-of-type(5) .notice-column", "the lag fix's outcome")
    w.shot("tuning-lag-fix")


def new_modpacks(w, name):
    """A created modpack (the version typed, as the version list cannot be fetched) and a copy."""
    s = w.s
    w.page("Modpacks")
    s.wait_for("return document.querySelectorAll('.instance-row').length >= 10")
    s.execute("document.querySelector('.instance-list').scrollTop = 0")
    w.click(".library .page-header .btn.primary", "Neues Modpack")
    s.wait_for("return !!document.querySelector('.create-modal .version-error')", timeout=60)
    s.execute(TYPE, ".create-modal .text-input", name)
    s.execute(TYPE, ".create-modal input[placeholder='1.21...']", "1.21.4")
    w.click(".create-modal .modal-actions .btn.primary", "Erstellen")
    s.wait_for("return !document.querySelector('.create-modal')")
    s.wait_for(f"return document.querySelector('.instance-row.active')?.textContent.includes({json.dumps(name)})")
    check(w.text(".detail-title h2").startswith(name), f"{w.size}: the new modpack is not shown")
    w.in_view(".instance-row.active", "the new modpack's row")
    w.shot("library-created")

    s.execute("document.querySelector('.instance-list').scrollTop = 0")
    w.click(".instance-row", "Fabric Welt Survival")
    if not s.execute("return !!document.querySelector('.advanced-grid')"):
        w.click(".advanced-toggle", "Erweitert")
    w.click(".action-column .btn", "Duplizieren")
    s.wait_for("return document.querySelector('.instance-row.active')?.textContent.includes('Fabric Welt Survival (')",
               timeout=60)
    w.in_view(".instance-row.active", "the copy's row")
    w.shot("library-duplicated")


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-page-state-")
    data_home = os.path.join(tmp, "data")
    root = os.path.join(data_home, "QuarnLauncher")
    os.makedirs(root)
    shutil.rmtree(SHOTS, ignore_errors=True)
    os.makedirs(SHOTS)
    ids = seed(root)
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver.log"))
    w = None
    try:
        s = driver.session(LAUNCHER)
        s.set_timeouts(60000)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        # Play time of the modpacks played last, so that their cards and heads show "⏱️" with a time.
        played = {ids[0]: {"launches": 3, "minutes": 95}, ids[1]: {"launches": 1, "minutes": 700},
                  ids[2]: {"launches": 2, "minutes": 30}}
        s.reload("return !!document.querySelector('.nav-btn')",
                 before=f"localStorage.setItem('quarn-playstats', {json.dumps(json.dumps(played))});")
        w = Window(s)
        for n, (width, height) in enumerate(SIZES):
            w.resize(width, height)
            layout(w)
            settings_failures(w, root)
            tuning_failures(w, root)
            new_modpacks(w, f"Neue Welt {n + 1}")
        s.close()
    except Exception:
        if w is not None:
            try:
                w.s.screenshot(os.path.join(SHOTS, "failure.png"))
            except Exception as shot_error:  # noqa: BLE001
                print(f"no failure screenshot: {shot_error}")
        raise
    finally:
        driver.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"page state in the window passed; screenshots in {SHOTS}")


if __name__ == "__main__":
    main()

"""The accounts page of the real quarn-launcher signs a player in through the pop-up window: the
page asks the core for the sign-in window, the pop-up loads the loopback authorize page, which sends
it straight on to the desktop redirect with a code, the core finishes the sign-in against the
loopback Microsoft/Xbox/Minecraft fakes and stores the tokens in the session's keyring, and the
page shows the new account card, active. Then every page once, signed in, with a screenshot each
(the skin page with the 3D viewer where WebGL works), and the accounts page in a second theme.

Run inside `dbus-run-session` with an unlocked keyring and `xvfb-run -a`
(tests/scripts/window_sign_in.sh does)."""

import base64
import json
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from png_pixels import count_pixels, make_png  # noqa: E402
from fake_auth import start_fake_auth  # noqa: E402
from webdriver import Driver, check, exit_on_sigterm  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
SHOTS = os.path.join(BUILD, "screenshots")


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-sign-in-window-")
    data_home = os.path.join(tmp, "data")
    root = os.path.join(data_home, "QuarnLauncher")
    os.makedirs(root)
    os.makedirs(SHOTS, exist_ok=True)
    fakes, uuid, name = start_fake_auth(BUILD, root, os.path.join(tmp, "fakes.out"), "M.C507_BAY.2.U.window")
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, NO_AT_BRIDGE="1")
    driver = Driver(env=env, log_path=os.path.join(tmp, "webdriver.log"))
    try:
        s = driver.session(LAUNCHER)
        s.set_timeouts(30000)
        s.wait_for("return !!document.querySelector('.nav-btn')")
        s.execute("[...document.querySelectorAll('.nav-btn')].find((b) => b.textContent === 'Accounts').click()")
        s.wait_for("return !!document.querySelector('.accounts-page .account-list .empty')")
        s.screenshot(os.path.join(SHOTS, "accounts-window-empty.png"))

        s.click(s.find(".accounts-page .page-header .btn"))
        s.wait_for(f"""
            const card = document.querySelector('.account-card.active .username');
            return !!card && card.textContent === {json.dumps(name)};""", timeout=60)
        check(s.execute("return document.querySelector('.account-card .hint.mono').textContent") == uuid, "uuid on the card")
        check(s.execute("return document.querySelector('.accounts-page .page-header .btn').disabled") is False,
              "the sign-in button stays disabled after the sign-in")
        check(s.execute("return document.querySelector('.account-tag .account-name').textContent") == name,
              "the sidebar does not show the new account")
        with open(os.path.join(root, "accounts.json")) as f:
            stored = json.load(f)
        check(stored["active_uuid"] == uuid, f"accounts.json: {stored}")
        check("mc_access_token" not in json.dumps(stored), "accounts.json holds a token")
        s.screenshot(os.path.join(SHOTS, "accounts-window-quarn.png"))

        # Every page in the real window, signed in; the skin page draws its 3D viewer where the
        # web view offers WebGL (software GL under Xvfb) and the flat picture where it does not.
        labels = s.execute("return [...document.querySelectorAll('.nav-btn')].map((b) => b.textContent)")
        check(len(labels) == 10, f"navigation: {labels}")
        for i, label in enumerate(labels):
            s.execute("document.querySelectorAll('.nav-btn')[arguments[0]].click()", i)
            s.wait_for("return !!document.querySelector('.content > .page:not(.page-loading)')")
            if label == "Skin":
                s.wait_for("return !!document.querySelector('.skin3d-canvas, .skin-body')")
                webgl = s.execute("return !!document.querySelector('.skin3d-canvas')")
                probe = s.execute("const c = document.createElement('canvas');"
                                  "return !!(c.getContext('webgl2') || c.getContext('webgl'));")
                check(webgl == probe, f"skin page shows {'3D' if webgl else 'flat'} but WebGL is {probe}")
                print(f"skin page: {'3D viewer' if webgl else 'flat picture'} (WebGL {'available' if probe else 'missing'})")
                if webgl:
                    # A skin dropped on the zone is drawn on the rotating model by the web view's GL.
                    skin = base64.b64encode(make_png(64, 64, (255, 120, 0, 255))).decode()
                    s.execute("const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
                              "const dt = new DataTransfer();"
                              "dt.items.add(new File([bytes], 'orange.png', { type: 'image/png' }));"
                              "document.querySelector('.skin-drop').dispatchEvent("
                              "  new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));", skin)
                    s.wait_for("return !!document.querySelector('.skin-drop.has-file')")
                    rect = s.execute("const r = document.querySelector('.skin3d-canvas').getBoundingClientRect();"
                                     "return [r.x, r.y, r.width, r.height];")
                    shot = os.path.join(SHOTS, "window-skin-3d.png")
                    deadline, orange = time.time() + 15, 0
                    while time.time() < deadline:
                        s.screenshot(shot)
                        with open(shot, "rb") as f:
                            orange = count_pixels(f.read(), rect, lambda r, g, b: r > 180 and 60 < g < 170 and b < 80)
                        if orange > 500:
                            break
                        time.sleep(0.3)
                    check(orange > 500, f"the 3D viewer drew {orange} skin-coloured pixels")
            time.sleep(0.6)
            s.screenshot(os.path.join(SHOTS, f"window-page-{i + 1:02d}.png"))

        s.reload("return !!document.querySelector('.nav-btn')", before="localStorage.setItem('quarn-theme', 'sunset');")
        s.execute("[...document.querySelectorAll('.nav-btn')].find((b) => b.textContent === 'Accounts').click()")
        s.wait_for("return !!document.querySelector('.account-card.active')")
        time.sleep(0.5)
        s.screenshot(os.path.join(SHOTS, "accounts-window-sunset.png"))
        s.close()
    finally:
        driver.stop()
        fakes.terminate()
        fakes.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)
    print("sign-in window checks passed")


if __name__ == "__main__":
    main()

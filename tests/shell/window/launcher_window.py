"""The real quarn-launcher under Xvfb, driven through WebKitWebDriver: the window and its embedded
page, a command called through the page's own bridge, the link interception and the URL opener,
the main window staying on the app, and what the page stored surviving a player's quit and a restart.

Run inside `dbus-run-session -- xvfb-run -a` (tests/scripts/window_launcher.sh does)."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from webdriver import Driver, WebDriverError, check, exit_on_sigterm, wait_until_root_free  # noqa: E402

BUILD = os.environ["QUARN_BUILD_DIR"]
LAUNCHER = os.path.join(BUILD, "quarn-launcher")
CLI = os.path.join(BUILD, "quarn-cli")
FAKE_SERVICES = os.path.join(BUILD, "tests", "quarn-fake-services")
SHOTS = os.path.join(BUILD, "screenshots")

# Calls the page's own bridge and hands back {ok: value} or {err: text}.
INVOKE = """
const [command, args, done] = arguments;
window.__QUARN_BRIDGE__.invoke(command, args).then((v) => done({ ok: v }), (e) => done({ err: e }));
"""
CLICK_TEXT = """
const [selector, text] = arguments;
const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
if (el) el.click();
return !!el;
"""
OPEN_URL = """
const [url, done] = arguments;
window.__QUARN_BRIDGE__.openUrl(url).then(() => done({ ok: true }), (e) => done({ err: e }));
"""


def install_mod_with_cli(tmp, data_home, instance_id):
    """Serves a jar on loopback, points the catalogue's file host at it and installs the jar with
    catalogue data through quarn-cli. Returns the instance's mods folder."""
    jar = os.path.join(tmp, "sodium.jar")
    with open(jar, "wb") as f:
        f.write(os.urandom(4096))
    server = subprocess.Popen([FAKE_SERVICES, "--serve", f"/data/sodium.jar={jar}"], stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline().strip()
        check(line.startswith("origin http://127.0.0.1:"), f"fake services: {line!r}")
        root = os.path.join(data_home, "QuarnLauncher")
        with open(os.path.join(root, "launcher-config.json"), "w") as f:
            json.dump({"origin_overrides": {"https://cdn.modrinth.com": line.split(" ", 1)[1]}}, f)
        args = {"args": {"instance_id": instance_id, "url": "https://cdn.modrinth.com/data/sodium.jar",
                         "filename": "sodium.jar", "project_id": "AANobbMI", "version_id": "v1",
                         "version_number": "0.6.0", "project_title": "Sodium"}}
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        done = subprocess.run([CLI, "invoke", "install_mod", json.dumps(args)], env=env, capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 0, f"quarn-cli install_mod: {done.stdout} {done.stderr}")
        os.remove(os.path.join(root, "launcher-config.json"))
    finally:
        server.terminate()
        server.wait()
    mods_dir = os.path.join(data_home, "QuarnLauncher", "instances", instance_id, "mods")
    check(os.listdir(mods_dir) == ["sodium.jar"], f"mods folder: {os.listdir(mods_dir)}")
    return mods_dir


def quit_and_check(session, how):
    """Quits the launcher as a player does; it leaves none of its processes behind (its web
    engine's helpers write the page's storage on their way out)."""
    left = session.quit_launcher(how)
    check(left == [], f"after a quit by {how} the launcher's processes {left} were still running")


def main():
    exit_on_sigterm()
    tmp = tempfile.mkdtemp(prefix="quarn-window-")
    data_home = os.path.join(tmp, "data")
    opened_log = os.path.join(tmp, "opened.txt")
    # The system handler is replaced by a script that writes down what it was given.
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    fake = os.path.join(bin_dir, "xdg-open")
    with open(fake, "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{opened_log}"\n')
    os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
    # The start report is on: the launcher says on stderr (into the driver's log) when its first
    # page is shown.
    env = dict(os.environ, QUARN_AUTOMATION="1", XDG_DATA_HOME=data_home, QUARN_REPORT_PAGE_SHOWN="1",
               PATH=bin_dir + os.pathsep + os.environ["PATH"], NO_AT_BRIDGE="1")
    os.makedirs(SHOTS, exist_ok=True)

    def opened():
        try:
            with open(opened_log) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    driver_log = os.path.join(tmp, "webdriver.log")

    def page_shown_lines():
        with open(driver_log, errors="replace") as f:
            return [line for line in f.read().splitlines() if line.startswith("page shown ")]

    driver = Driver(env=env, log_path=driver_log)
    try:
        # First run.
        s = driver.session(LAUNCHER)
        s.set_timeouts(30000)
        check(s.url() == "quarn://app/index.html", f"start page: {s.url()}")
        check(s.title() == "Quarn Launcher", f"title: {s.title()}")
        s.wait_for("return document.querySelector('#root') && document.querySelector('#root').children.length > 0")
        check(s.execute("return typeof window.__QUARN_BRIDGE__.invoke") == "function", "no bridge")
        # The home page is marked once as the first page shown, and the launcher reports it.
        s.wait_for("return performance.getEntriesByName('first-page-shown', 'mark').length === 1")
        deadline = time.time() + 30
        while not page_shown_lines() and time.time() < deadline:
            time.sleep(0.1)
        check(len(page_shown_lines()) == 1 and page_shown_lines()[0].split()[2].isdigit(),
              f"start report: {page_shown_lines()}")
        rect = s.window_rect()
        check((rect["width"], rect["height"]) == (1200, 760), f"window opens at {rect}")

        created = s.execute_async(INVOKE, "create_instance", {"name": "Fenster-Test", "versionId": "1.21.4"})
        check("ok" in created, f"create_instance: {created}")
        instance = created["ok"]
        check(instance["name"] == "Fenster-Test" and instance["version_id"] == "1.21.4", f"instance: {instance}")
        listed = s.execute_async(INVOKE, "list_instances", {})
        check([i["id"] for i in listed["ok"]] == [instance["id"]], f"list_instances: {listed}")
        with open(os.path.join(data_home, "QuarnLauncher", "instances.json")) as f:
            check(json.load(f)["instances"][0]["id"] == instance["id"], "instances.json lacks the instance")
        refused = s.execute_async(INVOKE, "no_such_command", {})
        check(refused == {"err": "Command no_such_command not found"}, f"unknown command: {refused}")
        bad_args = s.execute_async(INVOKE, "create_instance", {"name": "x"})
        check("err" in bad_args and "versionId" in bad_args["err"], f"missing argument: {bad_args}")

        # The URL opener: the four schemes only.
        check(s.execute_async(OPEN_URL, "file:///etc/passwd") ==
              {"err": "not allowed to open this address: file:///etc/passwd"}, "file: was not refused")
        check(s.execute_async(OPEN_URL, "https://example.org/hilfe") == {"ok": True}, "https refused")

        # A click on a link with target _blank goes to the system browser; the page stays.
        s.execute("""
            const a = document.createElement('a');
            a.id = 'outside-link'; a.href = 'https://example.org/neues-fenster'; a.target = '_blank';
            a.textContent = 'outside'; a.style = 'position:fixed;top:300px;left:400px;z-index:99999;font-size:30px';
            document.body.appendChild(a);""")
        s.click(s.find("#outside-link"))
        deadline = time.time() + 10
        while "https://example.org/neues-fenster" not in opened() and time.time() < deadline:
            time.sleep(0.1)
        check(opened() == ["https://example.org/hilfe", "https://example.org/neues-fenster"], f"opened: {opened()}")
        check(s.url() == "quarn://app/index.html", "the link moved the page")

        # The main window never navigates away, and opens no other window.
        s.execute("window.open('https://example.org/popup'); location.href = 'https://example.org/away';")
        time.sleep(1.5)
        check(s.url() == "quarn://app/index.html", f"navigated away to {s.url()}")
        handles = driver.request("GET", f"/session/{s.id}/window/handles")
        check(len(handles) == 1, f"windows: {handles}")
        s.execute("document.getElementById('outside-link').remove()")

        # The window cannot be made smaller than its minimum size.
        try:
            s.set_window_rect(500, 400)
        except WebDriverError:
            pass
        time.sleep(0.5)
        rect = s.window_rect()
        check(rect["width"] >= 960 and rect["height"] >= 600, f"window shrank to {rect}")
        s.set_window_rect(1200, 760)

        s.execute("localStorage.setItem('quarn-window-test', 'bleibt')")
        # A mod installed from outside the window (quarn-cli, from a loopback file host) shows
        # in the library's mod list of the now-Fabric instance. One launcher or quarn-cli works on
        # a data root at a time, so the window is closed for the install and opened again.
        check(s.execute_async(INVOKE, "set_instance_loader", {"id": instance["id"], "loader": "fabric"}) == {"ok": None},
              "set_instance_loader failed")
        quit_and_check(s, "close button")
        wait_until_root_free(os.path.join(data_home, "QuarnLauncher"))
        mods_dir = install_mod_with_cli(tmp, data_home, instance["id"])
        s = driver.session(LAUNCHER)
        s.set_timeouts(30000)
        s.wait_for("return document.querySelector('#root') && document.querySelector('#root').children.length > 0")
        # Show the library with the new instance for the screenshot.
        s.execute("""
            const link = [...document.querySelectorAll('button, a')].find((e) => e.textContent.trim() === 'Modpacks');
            if (link) link.click();""")
        s.wait_for("return [...document.querySelectorAll('.instance-row')].some((e) => e.textContent.includes('Fenster-Test'))")
        s.execute("[...document.querySelectorAll('.instance-row')].find((e) => e.textContent.includes('Fenster-Test')).click()")
        s.wait_for("return [...document.querySelectorAll('.installed-mod-name')].some((e) => e.textContent === 'Sodium')")
        time.sleep(1.0)
        s.screenshot(os.path.join(SHOTS, "launcher-window.png"))
        # Its switch disables it: the jar is renamed and the row shows it switched off.
        s.click(s.find(".installed-mod-row .toggle-switch.on"))
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(mods_dir, "sodium.jar.disabled")) and time.time() < deadline:
            time.sleep(0.1)
        check(sorted(os.listdir(mods_dir)) == ["sodium.jar.disabled"], f"mods folder: {os.listdir(mods_dir)}")
        s.wait_for("return document.querySelector('.installed-mod-row.disabled .toggle-switch:not(.on)') !== null")
        s.screenshot(os.path.join(SHOTS, "launcher-window-mod-disabled.png"))

        # The settings page saves a chosen memory preset to settings.json at once.
        s.execute("document.querySelectorAll('.nav-btn')[9].click()")
        s.wait_for("return document.querySelectorAll('.preset-card').length === 3")
        s.click(s.find(".preset-card:first-child"))
        settings_file = os.path.join(data_home, "QuarnLauncher", "settings.json")

        def saved_max():
            try:
                with open(settings_file) as f:
                    return json.load(f).get("default_max_ram_mb")
            except (FileNotFoundError, json.JSONDecodeError):
                return None

        deadline = time.time() + 10
        while saved_max() != 4096 and time.time() < deadline:
            time.sleep(0.1)
        check(saved_max() == 4096, f"settings.json after the preset: {saved_max()}")
        s.wait_for("return !!document.querySelector('.saved-pill')")
        s.screenshot(os.path.join(SHOTS, "settings-window.png"))

        # A player's quit keeps what the page stored last: a theme picked on the settings page
        # right before the launcher is quit, by the window's close button or by the system's
        # SIGTERM, is there after a restart on the same data root, as is the older item.
        for how, theme, card in (("close button", "wald", "Wald"), ("SIGTERM", "mitternacht", "Mitternacht")):
            s.wait_for("return document.querySelectorAll('.nav-btn').length === 10")
            s.execute("document.querySelectorAll('.nav-btn')[9].click()")
            s.wait_for("return document.querySelectorAll('.theme-card').length > 0")
            check(s.execute(CLICK_TEXT, ".theme-card", card), f"no {card} theme card")
            s.wait_for(f"return localStorage.getItem('quarn-theme') === '{theme}'")
            quit_and_check(s, how)
            # One launcher per data root: the last one has let go of it before the next starts.
            wait_until_root_free(os.path.join(data_home, "QuarnLauncher"))
            s = driver.session(LAUNCHER)
            s.set_timeouts(30000)
            s.wait_for("return document.readyState === 'complete'")
            kept = s.execute("return [localStorage.getItem('quarn-theme'), localStorage.getItem('quarn-window-test')]")
            check(kept == [theme, "bleibt"], f"local storage after a quit by {how} and a restart: {kept}")

        listed = s.execute_async(INVOKE, "list_instances", {})
        check([i["name"] for i in listed["ok"]] == ["Fenster-Test"], f"after restart: {listed}")
        s.close()
    finally:
        driver.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    print("launcher window checks passed")


if __name__ == "__main__":
    main()

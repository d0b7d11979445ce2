"""A small WebDriver client (standard library only) for driving the launcher's window through
WebKitWebDriver, plus helpers to start the driver on a free port and to quit the launcher the way a
player does."""

import base64
import fcntl
import http.client
import json
import os
import select
import signal
import socket
import subprocess
import sys
import time

from x11_window import press_close_button


# Scripts for Session.execute that the window tests share.
# Clicks the first element matching the selector whose text contains the given text; false if none.
CLICK_TEXT = """
const [selector, text] = arguments;
const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(text));
if (!el) return false;
el.click();
return true;
"""
# Types into a React-controlled field the way a key press would change it.
TYPE = """
const [selector, text] = arguments;
const input = document.querySelector(selector);
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);
input.dispatchEvent(new Event('input', { bubbles: true }));
"""


class WebDriverError(Exception):
    def __init__(self, status, error, message):
        super().__init__(f"{status} {error}: {message}")
        self.error = error
        self.message = message


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def check(cond, message):
    """A failed expectation of a window test: the test stops with its message."""
    if not cond:
        raise AssertionError(message)


def exit_on_sigterm():
    """Turns a SIGTERM (the test's session ending it) into an ordinary exit, so the test's
    finally blocks still stop what it started and remove its temporary folders."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))


def _stat_fields(pid):
    """State and parent of a process from /proc/<pid>/stat, or None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[1])


def running(pid):
    """True while the process runs (an ended process that waits to be reaped does not)."""
    fields = _stat_fields(pid)
    return fields is not None and fields[0] not in ("Z", "X")


def running_children(pid):
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = _stat_fields(int(name))
            if fields and fields[1] == pid and fields[0] not in ("Z", "X"):
                found.append(int(name))
    return found


def wait_until_root_free(root, seconds=30):
    """Waits until no launcher holds the data root any more (one launcher per data root: the next
    start waits for the last one to let go)."""
    deadline = time.time() + seconds
    while True:
        try:
            with open(os.path.join(root, "launcher.lock"), "a") as f:
                fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
                return
        except BlockingIOError:
            if time.time() > deadline:
                raise AssertionError("the data root is still held by the closed launcher")
            time.sleep(0.1)


class Driver:
    """A running WebKitWebDriver process."""

    def __init__(self, env=None, log_path=None):
        self.port = free_port()
        self.log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 30
        while True:
            try:
                self.request("GET", "/status")
                break
            except (ConnectionError, OSError):
                if time.time() > deadline:
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.1)

    def request(self, method, path, body=None, timeout=120):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            data = None if body is None else json.dumps(body).encode()
            headers = {"Content-Type": "application/json"} if data is not None else {}
            conn.request(method, path, body=data, headers=headers)
            resp = conn.getresponse()
            payload = json.loads(resp.read() or b"{}")
        finally:
            conn.close()
        value = payload.get("value")
        if resp.status >= 400:
            value = value or {}
            raise WebDriverError(resp.status, value.get("error"), value.get("message"))
        return value

    def session(self, binary, args=()):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": list(args)}}}}
        value = self.request("POST", "/session", caps)
        return Session(self, value["sessionId"])

    def browser_pid(self):
        """The launcher this driver started for its session."""
        children = running_children(self.proc.pid)
        if len(children) != 1:
            raise AssertionError(f"expected one launcher under the driver, found {children}")
        return children[0]

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        if self.log is not subprocess.DEVNULL:
            self.log.close()


class Session:
    def __init__(self, driver, session_id):
        self.driver = driver
        self.id = session_id

    def _path(self, suffix):
        return f"/session/{self.id}{suffix}"

    def execute(self, script, *args):
        return self.driver.request("POST", self._path("/execute/sync"), {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """`script` gets its arguments and, last, the callback that ends the call."""
        return self.driver.request("POST", self._path("/execute/async"), {"script": script, "args": list(args)})

    def set_timeouts(self, script_ms):
        self.driver.request("POST", self._path("/timeouts"), {"script": script_ms})

    def url(self):
        return self.driver.request("GET", self._path("/url"))

    def title(self):
        return self.driver.request("GET", self._path("/title"))

    def window_rect(self):
        return self.driver.request("GET", self._path("/window/rect"))

    def set_window_rect(self, width, height):
        return self.driver.request("POST", self._path("/window/rect"), {"width": width, "height": height})

    def screenshot(self, path):
        data = self.driver.request("GET", self._path("/screenshot"))
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def find(self, css):
        value = self.driver.request("POST", self._path("/element"), {"using": "css selector", "value": css})
        return next(iter(value.values()))

    def click(self, element):
        self.driver.request("POST", self._path(f"/element/{element}/click"), {})

    def wait_for(self, script, timeout=30, interval=0.2):
        """Polls `script` (a sync script returning a value) until it returns something truthy."""
        deadline = time.time() + timeout
        while True:
            value = self.execute(script)
            if value:
                return value
            if time.time() > deadline:
                raise AssertionError(f"timed out waiting for: {script}")
            time.sleep(interval)

    def reload(self, ready, before="", timeout=30):
        """Runs `before` (statements), reloads the page and waits until the new document is there
        and `ready` (a sync script) returns something truthy. The old document answers `ready`
        until it is replaced, so a mark on its window tells the two apart; while the page is
        being replaced a script may fail, which only means the new one is not there yet."""
        self.execute(before + "\nwindow.__quarnOldDocument = true; location.reload()")
        deadline = time.time() + timeout
        while True:
            try:
                if self.execute("return window.__quarnOldDocument !== true"):
                    break
            except WebDriverError:
                pass
            if time.time() > deadline:
                raise AssertionError("timed out waiting for the page to reload")
            time.sleep(0.1)
        return self.wait_for(ready, timeout=max(1, deadline - time.time()))

    def quit_launcher(self, how="close button", timeout=60):
        """Quits the launcher as a player does ("close button": the window manager's close
        message to its window; "SIGTERM": what the system sends at logout) and waits until the
        process has ended; then ends the session. Returns the pids of the launcher's child
        processes (web engine helpers) that were still running when it had ended. (Deleting the
        session instead would have the driver kill the launcher outright.)"""
        pid = self.driver.browser_pid()
        children = running_children(pid)
        launcher = os.pidfd_open(pid)
        try:
            if how == "close button":
                if press_close_button(pid) < 1:
                    raise AssertionError(f"the launcher ({pid}) has no window to close")
            elif how == "SIGTERM":
                os.kill(pid, signal.SIGTERM)
            else:
                raise ValueError(how)
            # Woken by the launcher's end itself (no polling), so what still runs at that moment
            # is seen.
            if not select.select([launcher], [], [], timeout)[0]:
                raise AssertionError(f"the launcher did not end after its {how}")
        finally:
            os.close(launcher)
        left = [c for c in children if running(c)]
        self.close()
        return left

    def close(self):
        try:
            self.driver.request("DELETE", self._path(""))
        except (WebDriverError, OSError):
            pass

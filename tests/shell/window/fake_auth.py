"""Starts the loopback fakes of the sign-in services (tests/support, quarn-fake-auth-services) for
the window tests: they write the launcher-config.json that points the launcher at them and name
the player they sign in."""

import os
import subprocess
import time


def start_fake_auth(build, root, out_path, authorize_code=None):
    """Starts the fakes for the data root; answers the process and the player's (uuid, name)."""
    fake = os.path.join(build, "tests", "quarn-fake-auth-services")
    out = open(out_path, "w+")
    args = [fake, "--write-config", root] + (["--authorize-code", authorize_code] if authorize_code else [])
    proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)
    deadline = time.time() + 20
    while time.time() < deadline:
        out.seek(0)
        lines = out.read().splitlines()
        player = [line.split(" ", 2) for line in lines if line.startswith("player ")]
        if player:
            return proc, player[0][1], player[0][2]
        if proc.poll() is not None:
            raise AssertionError(f"fake sign-in services ended: {lines}")
        time.sleep(0.05)
    raise AssertionError("fake sign-in services did not start")

#!/usr/bin/env python3
"""Checks the layer rule over the #include lines of src/ and tools/.

Every source file belongs to a unit: its module folder under src/ (src/<module>/...), except
  - a module's command handlers (src/<module>/commands.hpp/.cpp), unit "handlers";
  - start-up (src/app/run.*, src/app/run_window.cpp, src/main.cpp), unit "startup";
  - the developer tools (tools/), unit "tools".
A file may include only files of the units its own unit lists below (and of its own unit).
docs/architecture.md shows the same list; change both together.
Prints every include that breaks the rule and exits non-zero when there is one.
"""
import os
import re
import sys

BASE = {"core", "platform"}
DOMAIN = {"archive", "settings", "instance", "updater", "auth", "versions", "java", "loader", "mods", "modpack",
          "skin", "launch", "tuning", "crash"}

ALLOWED = {
    "core": BASE,
    "platform": BASE,
    "archive": BASE,
    "settings": BASE,
    "instance": BASE,
    "updater": BASE,
    "auth": BASE,
    "versions": BASE | {"archive"},
    "java": BASE | {"archive", "versions"},
    "loader": BASE | {"archive", "versions", "java", "instance"},
    "mods": BASE | {"archive", "versions", "instance", "loader"},
    "modpack": BASE | {"archive", "versions", "instance", "loader", "mods"},
    "skin": BASE | {"auth"},
    "launch": BASE | {"archive", "versions", "java", "auth", "instance", "settings", "loader", "mods"},
    "tuning": BASE | {"archive", "versions", "java", "instance", "settings", "loader", "mods", "modpack"},
    "crash": BASE | {"archive", "versions", "java", "instance", "settings", "loader", "mods", "launch"},
    "app": BASE | DOMAIN,
    "shell": BASE | {"app"},
    "handlers": BASE | DOMAIN | {"app", "shell"},
    "commands": BASE | DOMAIN | {"app", "shell", "handlers"},
    "startup": BASE | DOMAIN | {"app", "shell", "handlers", "commands"},
    "tools": BASE | DOMAIN | {"app", "shell", "handlers", "commands", "startup"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(rel):
    """The unit of a path relative to the repository root, or None outside src/ and tools/."""
    parts = rel.split("/")
    if parts[0] == "tools":
        return "tools"
    if parts[0] != "src":
        return None
    if rel == "src/main.cpp" or re.fullmatch(r"src/app/run(_window)?\.(hpp|cpp)", rel):
        return "startup"
    if len(parts) < 3:
        return None
    if parts[1] != "commands" and re.fullmatch(r"commands\.(hpp|cpp)", parts[-1]):
        return "handlers"
    return parts[1]


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    broken = []
    unknown = set()
    checked = 0
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".hpp", ".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                unit = unit_of(rel)
                if unit not in ALLOWED:
                    unknown.add(f"{rel}: unit {unit!r} is not in the layer list")
                    continue
                checked += 1
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = "src/" + m.group(1)
                        if not os.path.exists(os.path.join(root, target)):
                            continue  # a file beside the includer (tools) or a generated one
                        to = unit_of(target)
                        if to != unit and to not in ALLOWED[unit]:
                            broken.append(f"{rel}:{number}: {unit} may not include {m.group(1)} ({to})")
    for line in sorted(unknown) + broken:
        print(line)
    if unknown or broken:
        print(f"layer rule: {len(broken)} include(s) break it, {len(unknown)} file(s) outside it")
        return 1
    print(f"layer rule: {checked} files keep it")
    return 0


if __name__ == "__main__":
    sys.exit(main())

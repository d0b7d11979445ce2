#!/usr/bin/env python3
"""Checks every #include of src/ and tools/ against the layers of cmake/layers.cmake.

Each file belongs to one layer (the layer that names it, else the one naming its longest folder).
A file may include files of its own layer and of the layers its layer USES; nothing else. An
include is resolved as the compiler would: "x" beside the including file first, then below src/;
<x> below src/. So "app/app_state.hpp", "../app/app_state.hpp" and <app/app_state.hpp> are all
the same file of the layer app. Includes that resolve to no file of the tree (the standard
library, third-party headers, generated files) are not checked.

The build runs this before any library compiles; it also runs with the tests (script_layer_rule).
Prints every include that breaks the rule and exits non-zero when there is one.
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".hpp", ".cpp", ".h")


def read_layers(path):
    """The layers of cmake/layers.cmake: name -> {"folders", "files", "uses"}."""
    with open(path, encoding="utf-8") as f:
        text = "\n".join(line.split("#", 1)[0] for line in f)
    layers = {}
    for m in re.finditer(r"\bquarn_layer\s*\(([^)]*)\)", text):
        words = m.group(1).split()
        name, rest = words[0], words[1:]
        layer = {"folders": [], "files": [], "uses": [], "program": False}
        key = None
        for word in rest:
            if word == "PROGRAM":
                layer["program"] = True
            elif word in ("FOLDERS", "FILES", "USES"):
                key = word.lower()
            elif key:
                layer[key].append(word)
            else:
                raise SystemExit(f"cmake/layers.cmake: unexpected {word!r} in layer {name}")
        if not layer["folders"] and not layer["files"]:
            layer["folders"] = [f"src/{name}"]
        layers[name] = layer
    for name, layer in layers.items():
        for used in layer["uses"]:
            if used not in layers:
                raise SystemExit(f"cmake/layers.cmake: layer {name} uses unknown layer {used}")
    return layers


def layer_of(rel, layers):
    """The layer of a path relative to the repository root, or None."""
    best, best_length = None, -1
    for name, layer in layers.items():
        if rel in layer["files"]:
            return name
        for folder in layer["folders"]:
            if rel.startswith(folder + "/") and len(folder) > best_length:
                best, best_length = name, len(folder)
    return best


def resolve(including, form, target):
    """The included file relative to ROOT, or None when it is no file of the tree."""
    candidates = []
    if form == '"':
        candidates.append(os.path.join(ROOT, os.path.dirname(including), target))
    candidates.append(os.path.join(ROOT, "src", target))
    for candidate in candidates:
        path = os.path.normpath(candidate)
        if os.path.isfile(path):
            return os.path.relpath(path, ROOT).replace(os.sep, "/")
    return None


def main(argv):
    quiet = "--quiet" in argv
    layers = read_layers(os.path.join(ROOT, "cmake", "layers.cmake"))
    broken = []
    outside = []
    checked = 0
    for top in ("src", "tools"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(folder, name), ROOT).replace(os.sep, "/")
                own = layer_of(rel, layers)
                if own is None:
                    outside.append(f"{rel}: belongs to no layer of cmake/layers.cmake")
                    continue
                checked += 1
                allowed = set(layers[own]["uses"]) | {own}
                with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        form, target = m.group(1), m.group(2)
                        included = resolve(rel, form, target)
                        if included is None:
                            continue
                        to = layer_of(included, layers)
                        if to not in allowed:
                            shown = f"{form}{target}{'>' if form == '<' else form}"
                            broken.append(f"{rel}:{number}: layer {own} may not include {shown} "
                                          f"(layer {to}); cmake/layers.cmake lists what it may use")
    for line in outside + broken:
        print(line)
    if outside or broken:
        print(f"layer rule: {len(broken)} include(s) break it, {len(outside)} file(s) outside it")
        return 1
    if not quiet:
        print(f"layer rule: {checked} files keep it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
